#include "match/ConnectionTimeoutScene.h"

#include "engine/2d/Scene.h"
#include "engine/base/Create.h"
#include "engine/base/Director.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"

engine::Scene* ConnectionTimeoutScene::createScene() {
    engine::Scene* scene = engine::Scene::create();
    if (ConnectionTimeoutScene* layer = create()) {
        scene->addChild(layer);
    }
    return scene;
}

ConnectionTimeoutScene* ConnectionTimeoutScene::create() {
    return engine::createInstance<ConnectionTimeoutScene>();
}

bool ConnectionTimeoutScene::init() {
    if (!Layer::init()) {
        return false;
    }
    engine::Director* director = engine::Director::getInstance();
    engine::ui::Layout* dim = engine::ui::Layout::create();
    dim->setContentSize(director->getWinSize());
    dim->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::Solid);
    dim->setBackGroundColor({0, 0, 0});
    dim->setBackGroundColorOpacity(128);
    dim->setTouchEnabled(true);
    dim->setSwallowTouches(true);
    addChild(dim);

    if (engine::ui::Widget* root = engine::ui::LayoutLoader::loadFile(LAYOUT)) {
        addChild(root);
    }
    return true;
}
