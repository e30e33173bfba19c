/*
 * Test nodes that make engine behaviour visible: two write entries to an EventLog owned by the
 * test, and one simply stores a percentage. Creation passes the log through createInstance to
 * init, which must run before any hook, because the hooks use the log pointer without a null
 * check.
 */
#pragma once

#include "engine/2d/Scene.h"
#include "engine/actions/ProgressTarget.h"
#include "engine/base/Create.h"
#include "support/engine/EventLog.h"

#include <string>

namespace support {

// A scene that logs its life cycle as "<verb> <name>".
class ProbeScene : public engine::Scene {
public:
    // The log is held by pointer and must outlive the scene, since even the destructor writes to
    // it.
    static ProbeScene* create(EventLog& log, const std::string& name) {
        return engine::createInstance<ProbeScene>(log, name);
    }
    using Scene::init;
    bool init(EventLog& log, const std::string& name) {
        _log = &log;
        setName(name);
        return Scene::init();
    }
    ~ProbeScene() override { _log->add("destroy " + getName()); }

    void onEnter() override {
        // The base call runs first, so anything it logs to the same log comes before this scene's
        // own entry; exit and cleanup keep that order too.
        Scene::onEnter();
        _log->add("enter " + getName());
    }
    void onExit() override {
        Scene::onExit();
        _log->add("exit " + getName());
    }
    void cleanup() override {
        Scene::cleanup();
        _log->add("cleanup " + getName());
    }

private:
    EventLog* _log = nullptr;
};

// A node that logs "draw <name>" and keeps the transform it was drawn with.
class DrawProbe : public engine::Node {
public:
    static DrawProbe* create(EventLog& log, const std::string& name) {
        return engine::createInstance<DrawProbe>(log, name);
    }
    using Node::init;
    bool init(EventLog& log, const std::string& name) {
        _log = &log;
        setName(name);
        return Node::init();
    }
    void draw(engine::Renderer&, const engine::AffineTransform& transform) override {
        _log->add("draw " + getName());
        // Overwritten by each draw, so only the latest transform can be checked.
        lastTransform = transform;
    }

    engine::AffineTransform lastTransform;

private:
    EventLog* _log = nullptr;
};

// Stands in for a progress timer: a node with a percentage.
class ProgressProbe : public engine::Node, public engine::ProgressTarget {
public:
    static ProgressProbe* create() { return engine::createInstance<ProgressProbe>(); }
    void setPercentage(float percentage) override { _percentage = percentage; }
    float getPercentage() const override { return _percentage; }

private:
    float _percentage = 0.0f;
};

} // namespace support
