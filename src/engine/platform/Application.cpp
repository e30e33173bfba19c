/*
 * Keeps a non-owning pointer to the latest application constructed; destroying an older one leaves
 * that pointer unchanged.
 */
#include "engine/platform/Application.h"

namespace engine {

namespace {

Application* current = nullptr;

} // namespace

Application::Application() {
    current = this;
}

Application::~Application() {
    if (current == this) {
        current = nullptr;
    }
}

Application* Application::getInstance() {
    return current;
}

} // namespace engine
