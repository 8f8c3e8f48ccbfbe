#!/usr/bin/env python3
"""Writes the menu scenes: "home", "levelmenu", "loading" and the Gunner mode's
"MainMenu" (assets/scenes/).

Every visible text comes from strings.py as a localized label (MultylangChoose).
Run from the repository root after make_levels.py (the level menu shows the
previews it draws). Takes no arguments: tools/make_menus.py
"""
import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from strings import LANGUAGE_NAMES, CODES, multilang, english, quote  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), '..', 'assets', 'scenes')
LEVELS = 12
LOADING_INDEX = 2  # build index of the loading scene


def label(name, key, pos, size, font, color='#ffffff', indent=1, extra='', **fmt):
    p = '  ' * indent
    return (f"{p}object {name} pos={pos}\n"
            f"{p}  component UIRect size={size}\n"
            f"{p}  component TextLabel text={quote(english(key, **fmt))} fontSize={font} color={color}{extra}\n"
            f"{p}  component MultylangChoose {multilang(key, **fmt)}\n")


def text_width(w, h, corner, font):
    """How wide a button's label may be: text of this size, centred, keeps a third
    of its size clear of the button's rounded ends (as tests/labels_fit_test.cpp
    checks), measured on the em box of its line."""
    r = min(corner, w / 2, h / 2)
    dy = max(0.0, font / 2 - (h / 2 - r))  # how far the em box reaches into the rounded part
    reach = w / 2 - r + math.sqrt(max(0.0, r * r - dy * dy))
    return int(2 * (reach - font / 3))


def button(name, pos, size, color, corner, indent=1, click='', icon=None, icon_size=None, text=None, font=40,
           screen=False, sound=True, path=None, back=False):
    """A round-cornered button; path is its scene path, for its own click sound.
    A back button is pressed by the back key (Escape, a pad's Start or Back) too."""
    p = '  ' * indent
    if sound:
        click = ';'.join(c for c in (click, f"{path or name}:OnClick") if c)
    out = [f"{p}object {name} pos={pos}\n",
           f"{p}  component UIRect size={size}\n",
           f"{p}  component Image color={color} corner={corner}\n",
           f"{p}  component UIButton" + (f" onClick={click}" if click else '') + (" back=true" if back else '') + "\n"]
    if screen:
        out.append(f"{p}  component main\n")
    if sound:
        out.append(f"{p}  component AudioSource\n{p}  component UpDownSound impact=tap\n")
    if icon:
        out.append(f"{p}  object Icon\n{p}    component UIRect size={icon_size}\n{p}    component Image sprite={icon}\n")
    if text:
        w, h = (int(v) for v in size.split(','))
        out.append(label('Label', text, '0,0', f"{text_width(w, h, corner, font)},{h - 10}", font, indent=indent + 1))
    return ''.join(out)


def camera(background):
    return (f"object \"Main Camera\" tag=MainCamera pos=0,0,-10\n"
            f"  component Camera size=5 background={background}\n"
            f"  component Fading\n")


def backdrop(layers):
    out = []
    for i, (sprite, y) in enumerate(layers):
        out.append(f"  object Layer{i} pos=0,{y},10\n    component SpriteRenderer sprite={sprite} order={-40 + 10 * i}\n")
    return ''.join(out)


# ---- Ads ----
# The menus carry the ad network's bottom banner (a level map's Go button takes
# it down on the way to a level); the loading screen carries the second
# network's banner, which the levels hide again (tools/make_levels.py). Every
# banner sits at the bottom centre, clear of the buttons around it.

BANNER_OFF = 'Ads:HideBanner'  # the bottom banner's removal, bound where a level starts


def menu_banner():
    return "object Ads\n  component AdmobBanner\n"


def loading_banner():
    return "object Ads\n  component VantorAdsBanner\n"


def home():
    out = ["# The home screen: written by tools/make_menus.py, edit it there.\n"]
    out.append(camera('#8fd3f4'))
    out.append(backdrop([('bg_clouds', -0.5), ('bg_mountains', -1.5), ('bg_hills', -2), ('bg_trees', -2.2)]))
    out.append("object Bike pos=3.2,-2.9 rot=6\n  component SpriteRenderer sprite=bike order=5\n"
               "  object BackWheel pos=-0.72,-0.42\n    component SpriteRenderer sprite=wheel order=4\n"
               "  object FrontWheel pos=0.72,-0.42\n    component SpriteRenderer sprite=wheel order=4\n")
    # The rider in the pose the bike is built for (tools/make_bike.py).
    from make_bike import PARTS
    for (part, _tag, pos, rot, _mass, _collider, sprite, order, _joints) in PARTS:
        out.append(f"  object {part} pos={pos[0]},{pos[1]} rot={rot}\n    component SpriteRenderer sprite={sprite} order={order}\n")
    out.append(menu_banner())
    out.append("object Music\n  component AudioSource\n  component BackSoundOff impact=music\n")
    out.append("object Menu pos=640,360\n  component UIRect size=1280,720\n  component langsystem Lang=LanguagePanel\n"
               "  component gotourl notice=Menu/LinkNotice\n  component musicController ON=icon_sound_on OFF=icon_sound_off SoundBttnImg=Menu/Sound/Icon\n"
               "  component FirstSelected target=Menu/Play\n")
    out.append("  object Title pos=0,210\n    component UIRect size=900,170\n"
               "    component TextLabel text=\"Knobby\" fontSize=160 color=#ffd34d\n")
    out.append(label('Tagline', 'tagline', '0,105', '1000,56', 36))
    out.append(button('Play', '0,-30', '340,120', '#2ecc71', 60, text='play', font=60, screen=True, path='Menu/Play'))
    out.append(button('Exit', '0,-175', '240,84', '#e74c3c', 42, text='exit', font=40, screen=True, path='Menu/Exit'))
    # The controls panel's way in, across from the Gunner button.
    out.append(button('Controls', '330,-30', '260,100', '#8e44ad', 50, click='ControlsPanel:Open', text='controls', font=40,
                      path='Menu/Controls'))
    # The way into the Gunner mode, beside Play.
    out.append(button('Gunner', '-330,-30', '260,100', '#e67e22', 50, text='gunner', font=44, screen=True,
                      path='Menu/Gunner'))
    out.append(button('Language', '-560,-300', '96,96', '#3498db', 48, click='Menu:LangChoose', icon='icon_language',
                      icon_size='60,60', path='Menu/Language'))
    out.append(button('Sound', '-440,-300', '96,96', '#9b59b6', 48, click='Menu:OnOffMusic', icon='icon_sound_on',
                      icon_size='60,60', path='Menu/Sound'))
    # The links keep clear of the bottom banner (x 160 to 480 from the centre).
    out.append(button('Terms', '270,-305', '200,56', '#00000066', 28, click='Menu:Terms', text='terms', font=26,
                      path='Menu/Terms'))
    out.append(button('Privacy', '490,-305', '220,56', '#00000066', 28, click='Menu:Police', text='privacy', font=24,
                      path='Menu/Privacy'))
    out.append(button('Store', '490,-235', '220,56', '#f1c40f', 28, click='Menu:GooglePlay', text='rate', font=26,
                      path='Menu/Store'))
    out.append(games_service_home())
    # Shown for a moment when a link cannot be opened (no browser, or it refused).
    out.append("  object LinkNotice pos=360,-170 shown=false\n    component UIRect size=520,56\n"
               "    component Image color=#000000b0 corner=28\n")
    out.append(label('Label', 'link_failed', '0,0', '500,46', 24, indent=2))
    # The frame rate in the top corner, its left edge in line with the round buttons below.
    out.append("  object Fps pos=-528,330\n    component UIRect size=160,30\n"
               "    component TextLabel text=\"\" fontSize=20 color=#ffffff align=left\n    component FPSMonitor\n")
    # The language panel, over everything, hidden until the language button opens it.
    out.append("object LanguagePanel pos=640,360 shown=false\n  component UIRect size=1280,720\n"
               "  component Image color=#0b1a2ac0\n  component Multyland\n"
               "  component FirstSelected target=LanguagePanel/Eng\n"
               "  object Card\n    component UIRect size=760,520\n    component Image color=#f4f1e8 corner=36\n")
    out.append(label('Title', 'choose_language', '0,205', '700,70', 44, color='#2c3e50', extra=' shadow=false'))
    methods = ['language_RUS', 'language_Eng', 'language_Japan', 'language_China', 'language_Korea', 'language_German',
               'language_Italy', 'language_Spanish', 'language_Fra']
    for i, (code, name, method) in enumerate(zip(CODES, LANGUAGE_NAMES, methods)):
        col, row = i % 3, i // 3
        x, y = -240 + 240 * col, 100 - 100 * row
        out.append(f"  object {code} pos={x},{y}\n    component UIRect size=220,80\n    component Image color=#3498db corner=40\n"
                   f"    component UIButton onClick=LanguagePanel:{method}\n"
                   f"    object Label\n      component UIRect size=200,70\n"
                   f"      component TextLabel text={quote(name)} fontSize=36 color=#ffffff\n")
    out.append(button('LanguageClose', '0,-195', '240,76', '#e67e22', 38, click='Menu:LangChooseClose', text='close',
                      font=34, path='LanguagePanel/LanguageClose', back=True))
    out.append(controls_panel())
    return ''.join(out)


# The actions the game declares for the player to set (ride/controls.cpp), in
# its order, and the text of each one's name: the panel makes a row for each
# declared action from its template row, named by the label of the action's
# name kept here (an action with none shows its own name). The layout below
# the rows leaves room for these.
CONTROL_ROWS = [('gas', 'act_gas'), ('brake', 'act_brake'), ('swap', 'act_swap'), ('leanleft', 'act_leanleft'),
                ('leanright', 'act_leanright'), ('back', 'act_back')]


def controls_panel():
    """The controls panel, over the home screen (which it hides while open): a row
    per action the game declares, made by ControlsPanel from the template row,
    showing its name, keys and pad buttons; picking a row listens for the new
    key or pad button. Below them the Gunner mode's aim: a row that turns up and
    down over, and its sensitivity, with a slower and a faster button on either
    side of the value."""
    out = ["object ControlsPanel pos=640,360 shown=false\n  component UIRect size=1280,720\n"
           "  component Image color=#0b1a2ad0\n"
           "  component ControlsPanel row=ControlsPanel/Card/Row rowStep=54 labels=ControlsPanel/Card/Labels"
           " listening=ControlsPanel/Card/Listening menu=Menu opener=Menu/Controls"
           " aimsensitivity=ControlsPanel/Card/AimSensitivity aiminvert=ControlsPanel/Card/AimInvert\n"
           "  object Card\n    component UIRect size=1000,680\n    component Image color=#f4f1e8 corner=36\n"]
    dark = ' shadow=false'
    out.append(label('Title', 'controls', '0,290', '700,64', 48, color='#2c3e50', indent=2, extra=dark))
    out.append(label('KeysHeading', 'keyboard', '100,232', '250,36', 26, color='#2c3e50', indent=2, extra=dark))
    out.append(label('PadHeading', 'gamepad', '330,232', '210,36', 26, color='#2c3e50', indent=2, extra=dark))
    pitch, height, font = 54, 48, 26

    def row_y(i):
        return 184 - pitch * i

    def row_button(name, y, click, shown=''):
        return (f"    object {name} pos=0,{y}{shown}\n      component UIRect size=920,{height}\n"
                f"      component Image color=#3498db corner={height // 2}\n"
                f"      component UIButton onClick={click};ControlsPanel/Card/{name}:OnClick\n"
                f"      component AudioSource\n      component UpDownSound impact=tap\n")

    # The names of the actions, one label each (hidden: the rows show copies).
    out.append("    object Labels pos=-225,184 shown=false\n"
               f"      component UIRect size=390,{height - 6}\n")
    for action, text in CONTROL_ROWS:
        out.append(label(action, text, '0,0', f"390,{height - 6}", font, indent=3, extra=' align=left'))
    # The template of a row: the panel names each copy after its action and
    # gives its Name the action's label.
    out.append(row_button('Row', row_y(0), 'ControlsPanel:Listen(action)', shown=' shown=false'))
    out.append(f"      object Name pos=-225,0\n        component UIRect size=390,{height - 6}\n"
               f"        component TextLabel text=\"\" fontSize={font} color=#ffffff align=left\n"
               f"        component MultylangChoose\n")
    out.append(f"      object Keys pos=100,0\n        component UIRect size=250,{height - 6}\n"
               f"        component TextLabel text=\"\" fontSize={font} color=#ffffff\n"
               f"      object Pad pos=330,0\n        component UIRect size=200,{height - 6}\n"
               f"        component TextLabel text=\"\" fontSize={font} color=#ffffff\n")
    # Up and down turned over: the row is the switch, its value On or Off.
    out.append(row_button('AimInvert', row_y(len(CONTROL_ROWS)), 'ControlsPanel:AimInvert'))
    out.append(label('Name', 'aim_invert', '-225,0', f"390,{height - 6}", font, indent=3, extra=' align=left'))
    for name, key in (('On', 'on'), ('Off', 'off')):
        out.append(label(name, key, '100,0', f"250,{height - 6}", font, indent=3)
                   .replace(f'object {name} pos=100,0', f'object {name} pos=100,0 shown=false', 1))
    # The sensitivity, last: a row that is no button, its value between the two
    # that are, close enough to the middle (and the row far enough below) that
    # the arrows and the D-pad go straight up and down between them and the switch.
    y = row_y(len(CONTROL_ROWS)) - 64
    out.append(f"    object AimSensitivity pos=0,{y}\n      component UIRect size=920,{height}\n"
               f"      component Image color=#1f618d corner={height // 2}\n")
    out.append(label('Name', 'aim_sensitivity', '-270,0', f"300,{height - 6}", font, indent=3, extra=' align=left'))
    for name, x, sign in (('AimSlower', -62, '−'), ('AimFaster', 62, '+')):
        path = f"ControlsPanel/Card/AimSensitivity/{name}"
        out.append(f"      object {name} pos={x},0\n        component UIRect size=56,42\n"
                   f"        component Image color=#f39c12 corner=21\n"
                   f"        component UIButton onClick=ControlsPanel:{name};{path}:OnClick\n"
                   f"        component AudioSource\n        component UpDownSound impact=tap\n"
                   f"        object Label\n          component UIRect size={text_width(56, 42, 21, font)},36\n"
                   f"          component TextLabel text=\"{sign}\" fontSize={font} color=#ffffff\n")
    out.append(f"      object Value pos=0,0\n        component UIRect size=64,{height - 6}\n"
               f"        component TextLabel text=\"\" fontSize={font} color=#ffffff\n")
    out.append("    object Listening pos=0,-246 shown=false\n      component UIRect size=920,28\n")
    out.append(label('Label', 'listen_hint', '0,0', '900,28', 22, color='#c0392b', indent=3, extra=dark))
    out.append(label('SwapNote', 'swap_note', '0,-273', '900,26', 20, color='#5d6d7e', indent=2, extra=dark))
    out.append(button('Reset', '-320,-311', '260,52', '#e67e22', 26, indent=2, click='ControlsPanel:Reset', text='reset',
                      font=30, path='ControlsPanel/Card/Reset'))
    out.append(button('ControlsClose', '320,-311', '260,52', '#2ecc71', 26, indent=2, click='ControlsPanel:Close',
                      text='close', font=30, path='ControlsPanel/Card/ControlsClose'))
    return ''.join(out)


def levelmenu():
    out = ["# The level menu: written by tools/make_menus.py, edit it there.\n"]
    out.append(camera('#6fb8e0'))
    out.append(backdrop([('bg_clouds', -0.3), ('bg_mountains', -1.5), ('bg_hills', -2.2)]))
    refs = ' '.join(f"Level{i}B=Level{i}" for i in range(2, LEVELS + 1))
    out.append(menu_banner())
    out.append(f"object Menu pos=640,360\n  component UIRect size=1280,720\n  component Levelmenu {refs}\n")
    out.append(label('Title', 'choose_level', '0,270', '1000,80', 60))
    out.append(button('Home', '-540,-300', '180,70', '#e67e22', 35, text='home', font=32, screen=True, path='Menu/Home',
                      back=True))
    # The level cards ride on snapping pages, the one in the middle drawn
    # larger (the pages are copies of the level_page prefab, 240 x 320). On each
    # page: the level's round button with its number, and under it the level's
    # three stars and its best time (LevelCard); they stand on their page and
    # grow and shrink with it. The view is as tall as the largest page. The
    # keyboard and a pad start on level 1; the selection and the mouse wheel
    # lead the cards from page to page.
    out.append("object Buttons pos=640,370\n  component UIRect size=1280,430\n"
               "  component FirstSelected target=Buttons/Content/Level1\n"
               "  component ScrollView content=Buttons/Content horizontal=true vertical=false inertia=true movementType=unrestricted\n"
               "    onBeginDrag=Buttons/Content:Scrolling(true) onEndDrag=Buttons/Content:Scrolling(false)\n"
               f"  object Content\n    component UIRect size={300 * LEVELS},430\n"
               f"    component SnapScrolling panCount={LEVELS} panOffset=60 snapSpeed=12 scaleOffset=4 scaleSpeed=10\n"
               "      panPrefab=level_page scrollRect=Buttons\n")
    for i in range(1, LEVELS + 1):
        x = (i - 1) * 300
        card = f"Buttons/Content/Level{i}"
        stars = ' '.join(f"star{k}={card}/Stars/Star{k}" for k in (1, 2, 3))
        out.append(f"    object Level{i} pos={x},42\n      component UIRect size=160,160\n"
                   f"      component Image color=#2ecc71 corner=80\n"
                   f"      component UIButton interactable={'true' if i == 1 else 'false'}"
                   f" onClick=Level{i}:OpenMap;{card}:OnClick\n"
                   f"      component LevelOpenMap map=level{i} menu=Menu buttons=Buttons\n"
                   f"      component AudioSource\n      component UpDownSound impact=tap\n"
                   f"      component LevelCard levelname=level{i} time={card}/TimeBox/Time {stars}\n"
                   f"      object Number\n        component UIRect size=140,100\n"
                   f"        component TextLabel text=\"{i}\" fontSize=76 color=#ffffff\n"
                   f"      object Stars pos=0,-106\n        component UIRect size=130,40\n")
        for k, sx in ((1, -44), (2, 0), (3, 44)):
            out.append(f"        object Star{k} pos={sx},0\n          component UIRect size=38,38\n"
                       f"          component Image sprite=pickup_star color=#0000004d\n")
        out.append(f"      object TimeBox pos=0,-146\n        component UIRect size=150,36\n"
                   f"        component Image color=#00000066 corner=18\n"
                   f"        object Time\n          component UIRect size={text_width(150, 36, 18, 24)},26\n"
                   f"          component TextLabel text=\"--:--\" fontSize=24 color=#ffffff\n")
    # One map per level, named after its scene.
    for i in range(1, LEVELS + 1):
        out.append(f"object level{i} pos=640,360 shown=false\n  component UIRect size=1280,720\n"
                   f"  component Image color=#0b1a2aa0\n  component FirstSelected target=level{i}/Go\n"
                   f"  object Card\n    component UIRect size=900,560\n    component Image color=#f4f1e8 corner=40\n")
        out.append(label('Title', 'level_n', '0,225', '800,70', 54, color='#2c3e50', extra=' shadow=false', n=i))
        # The preview makes room on level 2's map for its list of top times.
        ppos, psize = ('-150,70', '460,200') if i == SCORE_LIST_LEVEL else ('0,70', '760,200')
        out.append(f"  object Preview pos={ppos}\n    component UIRect size={psize}\n"
                   f"    component Image sprite=preview_level{i}\n")
        out.append(label('BestCaption', 'best', '-280,-80', '260,36', 28, color='#7f8c8d', extra=' shadow=false'))
        out.append(f"  object Best pos=-280,-122\n    component UIRect size=260,46\n"
                   f"    component TextLabel text=\"\" fontSize=34 color=#c0392b shadow=false\n"
                   f"    component MainResult levelname=level{i}\n")
        out.append(button('Go', '290,-140', '240,96', '#2ecc71', 48, click=f'Menu:LoadTo({LOADING_INDEX});{BANNER_OFF}', text='go',
                          font=44, indent=1, path=f'level{i}/Go'))
        out.append(button('Close', '380,230', '72,72', '#e74c3c', 36, click=f'Level{i}:CloseMap', icon='icon_close',
                          icon_size='44,44', path=f'level{i}/Close', back=True))
        out.append(games_service_map(i))
        out.append(watch_best_map(i))
    out.append(games_service_levelmenu())
    return ''.join(out)


# ---- The games service: the sign-in screen on the home scene, and each level
# map's world record and leaderboard button (their objects are named as the
# sign-in screen's fields: SINGINTEXT, LEADERBORDL1, ...).

SCORE_LIST_LEVEL = 2  # the map that also lists the level's top times (WorldRecordVantor)


def leaderboard_constant(i):
    """The GPGSIds constant of a level's leaderboard, as scenes name it."""
    return 'GPGSIds.leaderboard_level_one' if i == 1 else f'GPGSIds.leaderboard_level_{i}'


def notice(name, key, pos, size, font, indent=1):
    """A dark pill with a line of text, hidden until shown, then hidden again after three seconds."""
    p = '  ' * indent
    w, h = (int(v) for v in size.split(','))
    return (f"{p}object {name} pos={pos} shown=false\n{p}  component UIRect size={size}\n"
            f"{p}  component Image color=#000000b0 corner={h // 2}\n{p}  component HideAfter seconds=3\n"
            + label('Label', key, '0,0', f"{text_width(w, h, h // 2, font)},{h - 10}", font, indent=indent + 1))


def games_service_home():
    """The sign-in button (top right) with its two prompts and three notices, and the
    buttons of every leaderboard and of the achievements beside the language button."""
    out = []
    refs = ('SINGINTEXT=Menu/SignIn/SignInLabel SINGOUTTEXT=Menu/SignIn/SignOutLabel '
            'SINGINFAILTEXT=Menu/SignInFailed SINGINHELLOTEXT=Menu/SignInHello SINGINGOODBUYTEXT=Menu/SignedOut')
    out.append("  object SignIn pos=470,300\n    component UIRect size=260,64\n"
               "    component Image color=#2c3e50d0 corner=32\n"
               "    component UIButton onClick=Menu/SignIn:SignIn;Menu/SignIn:OnClick\n"
               f"    component GooglePlayServices {refs}\n"
               "    component AudioSource\n    component UpDownSound impact=tap\n")
    width = text_width(260, 64, 32, 28)
    out.append(label('SignInLabel', 'sign_in', '0,0', f"{width},54", 28, indent=2))
    out.append(label('SignOutLabel', 'sign_out', '0,0', f"{width},54", 28, indent=2)
               .replace('object SignOutLabel pos=0,0', 'object SignOutLabel pos=0,0 shown=false', 1))
    for name, key in (('SignInHello', 'signin_hello'), ('SignInFailed', 'signin_failed'), ('SignedOut', 'signed_out')):
        out.append(notice(name, key, '400,232', '400,48', 24))
    # A row above the language and sound buttons, clear of the bottom banner.
    out.append(button('Leaderboards', '-560,-180', '96,96', '#f39c12', 48, click='Menu/Leaderboards:OpenLeaderBoard',
                      icon='icon_trophy', icon_size='60,60', path='Menu/Leaderboards')
               .replace('    component UIButton', '    component GPGLeader\n    component UIButton', 1))
    out.append(button('Achievements', '-440,-180', '96,96', '#16a085', 48, click='Menu/Achievements:OpenAchivPanel',
                      icon='pickup_star', icon_size='62,62', path='Menu/Achievements')
               .replace('    component UIButton', '    component GPGAchivments\n    component UIButton', 1))
    return ''.join(out)


def watch_best_map(i):
    """A level map's "Watch best run": shown only once the level has a best run."""
    b = button('WatchBest', '-280,-190', '260,56', '#8e44ad', 28, text='watch_best', font=26, path=f'level{i}/WatchBest')
    return b.replace('    component UIButton', f'    component WatchBest level=level{i}\n    component UIButton', 1)


def games_service_map(i):
    """A level map's world record and leaderboard button (shown only while signed
    in, by the level menu's sign-in screen), and on level 2's map its top times."""
    out = [label('WorldRecordCaption', 'world_record', '0,-80', '260,36', 28, color='#7f8c8d', extra=' shadow=false')]
    out.append(f"  object WorldRecord pos=0,-122\n    component UIRect size=260,46\n"
               f"    component TextLabel text=\"--:--\" fontSize=34 color=#2c3e50 shadow=false\n"
               f"    component WorldRecord WorldRecordText=level{i}/WorldRecord LeaderboardID={leaderboard_constant(i)}"
               f" LookAtLBNoAuth=level{i}/NoLeaderboard\n")
    board = button(f'LEADERBORDL{i}', '0,-190', '260,56', '#e67e22', 28,
                   click=f'level{i}/LEADERBORDL{i}:ShowLeaderboards', text='leaderboard', font=26,
                   path=f'level{i}/LEADERBORDL{i}')
    out.append(board.replace('    component UIButton',
                             f'    component GPSLeaderboard leaderboard={leaderboard_constant(i)}'
                             f' LookAtLBNoAuth=level{i}/NoLeaderboard\n    component UIButton', 1))
    out.append(notice('NoLeaderboard', 'leaderboard_no_auth', '0,-245', '760,40', 22))
    if i == SCORE_LIST_LEVEL:
        # The text is the caption until the list arrives (only while signed in).
        out.append(f"  object TopTimes pos=250,70\n    component UIRect size=300,210\n"
                   f"    component TextLabel text={quote(english('top_times'))} fontSize=22 color=#2c3e50 shadow=false"
                   f" align=left\n    component MultylangChoose {multilang('top_times')}\n"
                   f"    component WorldRecordVantor BestScore=level{i}/TopTimes\n")
    return ''.join(out)


def games_service_levelmenu():
    """The level menu's own sign-in screen: it has no sign-in button, but shows the
    maps' leaderboard buttons only while the player is signed in."""
    refs = ' '.join(f"LEADERBORDL{i}=level{i}/LEADERBORDL{i}" for i in range(1, LEVELS + 1))
    return f"object GamesService\n  component GooglePlayServices {refs}\n"


def loading():
    out = ["# The loading screen: written by tools/make_menus.py, edit it there.\n"]
    out.append(camera('#24384f'))
    out.append(backdrop([('bg_night_stars', 0.5), ('bg_night_city', -2.6), ('bg_night_hills', -3.2)]))
    out.append(loading_banner())
    slides = ' '.join(f"s{i}=Loader/Slides/Slide{i}" for i in range(6))
    out.append(f"object Loader pos=640,360\n  component UIRect size=1280,720\n"
               f"  component LoadCOntroller bar=Loader/Bar {slides}\n")
    out.append(label('Caption', 'loading', '0,-170', '600,60', 40, indent=1))
    out.append("  object Bar pos=0,-235\n    component UIRect size=760,34\n"
               "    component Slider minValue=0 maxValue=300 value=0 fillColor=#2ecc71 backColor=#ffffff40\n")
    icons = ['icon_gas', 'icon_brake', 'icon_swap', 'pickup_star', 'rider_head', 'spikes']
    # The tips of the drive's buttons come twice: as a touch player reads them (the
    # on-screen buttons), and as a keyboard or pad player does (InputTip puts in
    # the key or pad button); whichever fits the input used last shows.
    actions = ['gas', 'brake', 'swap']
    out.append("  object Slides\n")
    for i in range(6):
        out.append(f"    object Slide{i} shown=false\n      component UIRect size=1000,360\n"
                   f"      object Card pos=0,90\n        component UIRect size=1000,330\n"
                   f"        component Image color=#00000055 corner=40\n"
                   f"      object Picture pos=-360,90\n        component UIRect size=200,200\n"
                   f"        component Image sprite={icons[i]}\n")
        tip = label('Tip', f'tip{i + 1}', '110,90', '640,300', 36, indent=3, extra=' align=left wrap=true')
        if i < len(actions):
            tip += "        component InputTip device=touch\n"
            tip += label('TipInput', f'tip{i + 1}_input', '110,90', '640,300', 36, indent=3,
                         extra=' align=left wrap=true', input='{input}')
            tip += f"        component InputTip device=buttons action={actions[i]}\n"
        out.append(tip)
    return ''.join(out)


def mainmenu():
    """The Gunner mode's menu: its start button (selected first, so Enter
    starts), Back to the home screen, and the cover that fades in and out."""
    out = ["# The Gunner mode's menu: written by tools/make_menus.py, edit it there.\n"]
    out.append(camera('#1d2b3a'))
    out.append("object Menu pos=640,360\n  component UIRect size=1280,720\n"
               "  component MainMenuEvents mFader=Menu/Fader\n")
    out.append("  object Title pos=0,200\n    component UIRect size=900,160\n"
               "    component TextLabel text=\"Knobby Gunner\" fontSize=120 color=#ff9f43\n")
    out.append(label('Tagline', 'gunner_tagline', '0,100', '1000,56', 36))
    out.append(button('startButton', '0,-30', '340,120', '#2ecc71', 60, click='Menu:Play', text='start', font=60,
                      path='Menu/startButton'))
    out.append(button('Back', '0,-175', '240,84', '#e67e22', 42, text='back', font=40, screen=True, path='Menu/Back'))
    # Last, so it covers the menu while it fades.
    out.append("  object Fader\n    component UIRect size=1280,720\n    component Image color=#000000\n")
    return ''.join(out)


def main():
    argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    for name, text in (('home', home()), ('levelmenu', levelmenu()), ('loading', loading()), ('MainMenu', mainmenu())):
        with open(os.path.join(ROOT, name + '.scene'), 'w') as fh:
            fh.write(text)
        print(f"{name}: {text.count(chr(10))} lines")


if __name__ == '__main__':
    main()
