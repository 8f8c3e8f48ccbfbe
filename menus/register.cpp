/*
 * Declares the game's languages to the engine, then adds the menus' component types to its
 * registry, each under a name given as text. That name is separate from the C++ class name, so
 * renaming a class does not change what it is registered as.
 */
#include "menus/register.h"

#include "menus/controls_panel.h"
#include "menus/fading.h"
#include "menus/language.h"
#include "menus/level_menu.h"
#include "menus/loading.h"
#include "menus/pagers.h"
#include "menus/screen_buttons.h"
#include "menus/sounds.h"
#include "platform/core/fields.h"

namespace menus {

void registerComponents() {
    declareLanguages();
    kb::Registry& r = kb::Registry::get();
    // This is the class menus::main, the screen button, not the program's entry point.
    r.add<main>("main");
    r.add<homebutton>("homebutton");
    r.add<Fading>("Fading");
    r.add<ControlsPanel>("ControlsPanel");
    r.add<FirstSelected>("FirstSelected");
    r.add<Multyland>("Multyland");
    r.add<MultylangChoose>("MultylangChoose");
    r.add<langsystem>("langsystem");
    r.add<musicController>("musicController");
    r.add<UpDownSound>("UpDownSound");
    r.add<item>("item");
    r.add<BackSoundOff>("BackSoundOff");
    r.add<Sound>("Sound");
    r.add<gotourl>("gotourl");
    r.add<FPSMonitor>("FPSMonitor");
    r.add<Anim>("Anim");
    r.add<losegame>("losegame");
    r.add<LevelButtonNew>("LevelButtonNew");
    r.add<LevelManagerNew>("LevelManagerNew");
    r.add<main_menu_time>("main_menu_time");
    r.add<Levelmenu>("Levelmenu");
    r.add<LevelOpenMap>("LevelOpenMap");
    r.add<LevelCard>("LevelCard");
    r.add<LooAtMap>("LooAtMap");
    r.add<NewBehaviourScript>("NewBehaviourScript");
    r.add<LoadCOntroller>("LoadCOntroller");
    r.add<InputTip>("InputTip");
    r.add<SnapScrolling>("SnapScrolling");
    // The base that main_menu and HomeScrollView share, ScrollbarPager, is abstract and cannot be
    // created, so only these two are added.
    r.add<main_menu>("main_menu");
    r.add<HomeScrollView>("HomeScrollView");
}

}  // namespace menus
