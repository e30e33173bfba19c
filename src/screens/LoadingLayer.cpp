/*
 * Builds the whole loading overlay in init: a dimming panel, a rippling circle that changes
 * colour, and a turning face above it. The animations are actions that repeat for ever, so nothing
 * has to drive them afterwards. A touch listener on the layer works alongside the panel's own
 * touch swallowing, and the destructor removes it.
 */
#include "screens/LoadingLayer.h"

#include "core/Tools.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Waves3D.h"
#include "engine/base/Create.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/Layout.h"

#include <cmath>
#include <vector>

// Must hold at least TINT_COUNT + 1 colours, since init draws a start colour and then one for each
// tint without putting any back: 16 of the 26.
const std::array<engine::Color3B, LoadingLayer::COLOR_COUNT> LoadingLayer::COLORS = {{
    {244, 67, 54},  {233, 30, 99}, {156, 39, 176}, {103, 58, 183},  {63, 81, 181},   {33, 150, 243},
    {3, 169, 244},  {0, 188, 212}, {0, 150, 136},  {76, 175, 80},   {116, 209, 8},   {205, 220, 57},
    {255, 235, 59}, {255, 193, 7}, {255, 87, 34},  {121, 85, 72},   {158, 158, 158}, {255, 0, 151},
    {162, 0, 255},  {0, 171, 169}, {140, 191, 38}, {230, 113, 184}, {240, 150, 9},   {27, 161, 226},
    {229, 20, 0},   {51, 153, 51},
}};

namespace {

// Takes a random entry out of `colors`.
engine::Color3B drawColor(std::vector<engine::Color3B>& colors) {
    // With 26 colours a random value of 0.5 gives index 13. A value of 1.0 would give 26, one past
    // the end, which the next step brings down to 25. The list must not be empty, or size() - 1
    // would wrap round.
    auto index = static_cast<std::size_t>(
        std::floor(Tools::getInstance()->rand() * static_cast<float>(colors.size())));
    index = std::min(index, colors.size() - 1);
    const engine::Color3B color = colors[index];
    colors.erase(colors.begin() + static_cast<std::ptrdiff_t>(index));
    return color;
}

} // namespace

LoadingLayer* LoadingLayer::create() {
    return engine::createInstance<LoadingLayer>();
}

LoadingLayer::~LoadingLayer() {
    getEventDispatcher()->removeEventListener(_touchListener);
}

bool LoadingLayer::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    engine::Director* director = engine::Director::getInstance();
    const engine::Size winSize = director->getWinSize();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 centre(origin.x + visible.width / 2, origin.y + visible.height / 2);

    engine::Sprite* circle = engine::Sprite::create("img/cir_60.png");
    engine::Sprite* face = engine::Sprite::create("img/face_60.png");
    engine::NodeGrid* grid = engine::NodeGrid::create();
    engine::ui::Layout* panel = engine::ui::Layout::create();
    // Checked before anything is added, so a missing image makes init fail with the layer still
    // empty.
    if (!circle || !face || !grid || !panel) {
        return false;
    }

    panel->setContentSize(winSize);
    panel->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::Solid);
    panel->setBackGroundColor({0, 0, 0});
    panel->setBackGroundColorOpacity(128);
    panel->setTouchEnabled(true);
    panel->setSwallowTouches(true);
    addChild(panel);

    circle->setPosition(centre);
    grid->addChild(circle);

    // A copy, because each draw removes its colour and the shared palette has to stay whole.
    std::vector<engine::Color3B> colors(COLORS.begin(), COLORS.end());
    circle->setColor(drawColor(colors));
    // One round lasts 31 seconds: a pause of 1, then 15 times a tint of 1 and a pause of 1. The
    // start colour is not among the tints, so it is seen only until the first tint of the first
    // round.
    std::vector<engine::FiniteTimeAction*> steps{engine::DelayTime::create(1.0f)};
    for (std::size_t i = 0; i < TINT_COUNT; ++i) {
        steps.push_back(engine::TintTo::create(1.0f, drawColor(colors)));
        steps.push_back(engine::DelayTime::create(1.0f));
    }
    circle->runAction(engine::RepeatForever::create(engine::Sequence::create(steps)));

    // The waves distort what the grid contains, which is the circle alone. The face is added to
    // the panel instead and keeps its shape.
    grid->runAction(engine::RepeatForever::create(
        engine::Waves3D::create(10.0f, engine::Size(15.0f, 10.0f), 10, 40.0f)));
    panel->addChild(grid);

    face->setPosition(centre);
    face->setScale(0.85f);
    face->setColor({0, 0, 0});
    // Half a turn in 3 seconds, so a full turn takes 6.
    face->runAction(engine::RepeatForever::create(engine::RotateBy::create(3.0f, 180.0f)));
    panel->addChild(face);

    _touchListener = engine::EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(true);
    // Returning true claims the touch, and as the listener swallows touches, those behind it do
    // not get it.
    _touchListener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        return getBoundingBox().containsPoint(convertTouchToNodeSpace(touch));
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(_touchListener, this);
    return true;
}
