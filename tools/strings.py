"""Every interface text of the game in its nine languages, in the order the
scenes' localized labels take them: Rus, Eng, Jap, Chi, Kor, Ger, Ita, Spa, Fra.

make_menus.py and make_levels.py write these into the scenes as the fields of
each label's MultylangChoose; the game itself holds no text tables.
"""

CODES = ['Rus', 'Eng', 'Jap', 'Chi', 'Kor', 'Ger', 'Ita', 'Spa', 'Fra']

T = {
    'tagline': ['Покоряй холмы и не падай!', 'Ride the hills. Keep your head up.', '丘を駆け抜けろ。転ぶなよ！',
                '驰骋山丘，千万别摔倒！', '언덕을 달려라. 넘어지지 마!', 'Fahr über die Hügel – Kopf hoch!',
                'Corri sulle colline. Testa alta!', 'Recorre las colinas. ¡Cabeza arriba!', 'Dévale les collines. Tête haute !'],
    'play': ['Играть', 'Play', 'プレイ', '开始游戏', '플레이', 'Spielen', 'Gioca', 'Jugar', 'Jouer'],
    'exit': ['Выход', 'Exit', '終了', '退出', '종료', 'Beenden', 'Esci', 'Salir', 'Quitter'],
    'language': ['Язык', 'Language', '言語', '语言', '언어', 'Sprache', 'Lingua', 'Idioma', 'Langue'],
    'choose_language': ['Выберите язык', 'Choose a language', '言語を選んでください', '选择语言', '언어를 선택하세요',
                        'Sprache wählen', 'Scegli la lingua', 'Elige un idioma', 'Choisissez une langue'],
    'gunner': ['Стрелок', 'Gunner', 'ガンナー', '枪手', '거너', 'Schütze', 'Artigliere', 'Artillero', 'Tireur'],
    'gunner_tagline': ['Сбей всех дроидов', 'Shoot the droids', 'ドロイドを撃て', '击倒机器人', '드로이드를 쏴라',
                       'Triff die Droiden', 'Abbatti i droidi', 'Derriba los droides', 'Abattez les droïdes'],
    'start': ['Старт', 'Start', 'スタート', '开始', '시작', 'Los', 'Via', 'Empezar', 'Commencer'],
    'back': ['Назад', 'Back', '戻る', '返回', '뒤로', 'Zurück', 'Indietro', 'Atrás', 'Retour'],
    'close': ['Закрыть', 'Close', '閉じる', '关闭', '닫기', 'Schließen', 'Chiudi', 'Cerrar', 'Fermer'],
    'terms': ['Условия', 'Terms', '利用規約', '服务条款', '이용약관', 'AGB', 'Termini', 'Términos', 'Conditions'],
    'privacy': ['Конфиденциальность', 'Privacy', 'プライバシー', '隐私政策', '개인정보 처리방침', 'Datenschutz',
                'Privacy', 'Privacidad', 'Confidentialité'],
    'rate': ['Оценить игру', 'Rate the game', 'ゲームを評価', '给游戏评分', '게임 평가하기', 'Spiel bewerten',
             'Valuta il gioco', 'Valora el juego', 'Noter le jeu'],
    'link_failed': ['Не удалось открыть страницу', 'The page could not be opened', 'ページを開けませんでした',
                    '无法打开网页', '페이지를 열 수 없습니다', 'Die Seite ließ sich nicht öffnen',
                    'Impossibile aprire la pagina', 'No se pudo abrir la página', 'Impossible d’ouvrir la page'],
    'sound': ['Звук', 'Sound', 'サウンド', '声音', '사운드', 'Ton', 'Audio', 'Sonido', 'Son'],
    'choose_level': ['Выберите уровень', 'Choose a level', 'レベルを選んでください', '选择关卡', '레벨을 선택하세요',
                     'Level wählen', 'Scegli un livello', 'Elige un nivel', 'Choisissez un niveau'],
    'level_n': ['Уровень {n}', 'Level {n}', 'レベル {n}', '第{n}关', '레벨 {n}', 'Level {n}', 'Livello {n}', 'Nivel {n}', 'Niveau {n}'],
    'best': ['Рекорд', 'Best time', 'ベストタイム', '最佳成绩', '최고 기록', 'Bestzeit', 'Miglior tempo', 'Mejor tiempo',
             'Meilleur temps'],
    'go': ['Поехали!', 'Go!', 'スタート！', '出发！', '출발!', 'Los!', 'Via!', '¡Vamos!', 'C’est parti !'],
    'home': ['Главная', 'Home', 'ホーム', '主页', '홈', 'Hauptmenü', 'Home', 'Inicio', 'Accueil'],
    'loading': ['Загрузка…', 'Loading…', '読み込み中…', '加载中…', '불러오는 중…', 'Wird geladen …', 'Caricamento…',
                'Cargando…', 'Chargement…'],
    'ghost': ['Призрак', 'Ghost', 'ゴースト', '幽灵车', '고스트', 'Geist', 'Fantasma', 'Fantasma', 'Fantôme'],
    'watch_replay': ['Смотреть повтор', 'Watch replay', 'リプレイを見る', '观看回放', '리플레이 보기', 'Wiederholung',
                     'Guarda il replay', 'Ver repetición', 'Voir le replay'],
    'watch_best': ['Лучший заезд', 'Watch best run', 'ベストランを見る', '观看最佳', '최고 기록 보기', 'Bester Lauf',
                   'Giro migliore', 'Mejor carrera', 'Meilleure course'],
    'paused': ['Пауза', 'Paused', '一時停止', '已暂停', '일시 정지', 'Pause', 'Pausa', 'Pausa', 'Pause'],
    'complete': ['Уровень пройден!', 'Level complete!', 'レベルクリア！', '关卡完成！', '레벨 클리어!', 'Level geschafft!',
                 'Livello completato!', '¡Nivel superado!', 'Niveau terminé !'],
    'time': ['Время', 'Time', 'タイム', '用时', '시간', 'Zeit', 'Tempo', 'Tiempo', 'Temps'],
    'on_board': ['Ваше время в таблице рекордов', 'Your time is on the leaderboard', 'タイムがランキングに載りました',
                 '你的成绩已登上排行榜', '기록이 순위표에 올랐습니다', 'Deine Zeit steht in der Bestenliste',
                 'Il tuo tempo è in classifica', 'Tu tiempo ya está en la clasificación', 'Ton temps est au classement'],
    'crashed': ['Авария!', 'Crashed!', '転倒！', '摔车了！', '넘어졌어요!', 'Gestürzt!', 'Caduto!', '¡Te caíste!', 'Chute !'],
    'tip1': ['Держите зелёную кнопку, чтобы ехать. До старта байк стоит на месте.',
             'Hold the green button to ride. The bike waits for GO.',
             '緑のボタンを押し続けると走ります。GOまではバイクは動きません。',
             '按住绿色按钮前进。喊出 GO 之前，摩托不会出发。',
             '초록 버튼을 누르고 있으면 달립니다. GO 전에는 바이크가 출발하지 않아요.',
             'Halte den grünen Knopf gedrückt, um zu fahren. Vor dem GO bleibt das Bike stehen.',
             'Tieni premuto il pulsante verde per andare. Prima del GO la moto resta ferma.',
             'Mantén pulsado el botón verde para avanzar. Antes del GO la moto no se mueve.',
             'Maintiens le bouton vert pour rouler. Avant le GO, la moto ne bouge pas.'],
    'tip2': ['Красная кнопка — тормоз. На скорости тормозите плавно, иначе перелетите через руль.',
             'The red button brakes. At speed, brake gently or you will fly over the bars.',
             '赤いボタンはブレーキ。スピードが出ているときは、そっとかけないと前に投げ出されます。',
             '红色按钮是刹车。高速时要轻点刹车，否则会飞出车把。',
             '빨간 버튼은 브레이크예요. 빠를 때 세게 밟으면 앞으로 날아갑니다.',
             'Der rote Knopf bremst. Bei Tempo sanft bremsen, sonst fliegst du über den Lenker.',
             'Il pulsante rosso frena. Ad alta velocità frena piano, o volerai oltre il manubrio.',
             'El botón rojo frena. A toda velocidad, frena suave o saldrás volando por el manillar.',
             'Le bouton rouge freine. À pleine vitesse, freine en douceur ou tu passeras par-dessus le guidon.'],
    'tip3': ['Синяя кнопка разворачивает байк — можно ехать назад.',
             'The blue button turns the bike around to ride the other way.',
             '青いボタンでバイクの向きを変え、逆方向に走れます。',
             '蓝色按钮可以让摩托掉头，朝反方向骑。',
             '파란 버튼을 누르면 바이크가 방향을 바꿔 반대로 달립니다.',
             'Der blaue Knopf wendet das Bike, dann fährst du in die andere Richtung.',
             'Il pulsante blu gira la moto per andare nell’altra direzione.',
             'El botón azul da la vuelta a la moto para ir en sentido contrario.',
             'Le bouton bleu fait demi-tour pour rouler dans l’autre sens.'],
    'tip4': ['Соберите все три звезды, а потом доберитесь до флага.',
             'Collect all three stars, then reach the flag.',
             '3つの星をすべて集めてから、ゴールの旗を目指そう。',
             '先收集全部三颗星星，再冲向终点旗。',
             '별 세 개를 모두 모은 뒤 깃발까지 가세요.',
             'Sammle alle drei Sterne und fahr dann zur Zielflagge.',
             'Raccogli tutte e tre le stelle, poi raggiungi la bandiera.',
             'Recoge las tres estrellas y después llega a la bandera.',
             'Ramasse les trois étoiles, puis atteins le drapeau.'],
    'tip5': ['Берегите голову: если гонщик упадёт, заезд окончен.',
             'Keep your head off the ground: a fall ends the run.',
             '頭を地面につけないように。転んだらそこで終わりです。',
             '别让脑袋着地：一摔倒就结束了。',
             '머리가 땅에 닿지 않게 하세요. 넘어지면 끝이에요.',
             'Kopf weg vom Boden: Ein Sturz beendet die Fahrt.',
             'Tieni la testa lontana da terra: una caduta chiude la corsa.',
             'No toques el suelo con la cabeza: una caída termina la carrera.',
             'Garde la tête loin du sol : une chute met fin à la course.'],
    'tip6': ['Впереди яма? Разгонитесь на трамплине и приземлитесь на оба колеса.',
             'A pit ahead? Hit the ramp fast and land on both wheels.',
             '穴が見えたら、勢いよくジャンプ台に乗って両輪で着地しよう。',
             '前面有坑？加速冲上跳台，用两个轮子落地。',
             '앞에 구덩이가 있다면 점프대를 빠르게 타고 두 바퀴로 착지하세요.',
             'Eine Grube voraus? Volle Fahrt auf die Rampe und auf beiden Rädern landen.',
             'Una buca in vista? Prendi la rampa a tutta velocità e atterra su due ruote.',
             '¿Un foso delante? Sube rápido a la rampa y aterriza sobre las dos ruedas.',
             'Un trou devant ? Prends le tremplin à fond et atterris sur les deux roues.'],
}

# The loading tips of the drive's buttons as a keyboard or pad player reads them:
# {input} is put as the first key or pad button of the action as the game runs.
T.update({
    'tip1_input': ['Держите {input}, чтобы ехать. До старта байк стоит на месте.',
                   'Hold {input} to ride. The bike waits for GO.',
                   '{input}を押し続けると走ります。GOまではバイクは動きません。',
                   '按住 {input} 前进。喊出 GO 之前，摩托不会出发。',
                   '달리려면 {input}을(를) 누르고 계세요. GO 전에는 바이크가 출발하지 않아요.',
                   'Halte {input} gedrückt, um zu fahren. Vor dem GO bleibt das Bike stehen.',
                   'Tieni premuto {input} per andare. Prima del GO la moto resta ferma.',
                   'Mantén pulsado {input} para avanzar. Antes del GO la moto no se mueve.',
                   'Maintiens {input} pour rouler. Avant le GO, la moto ne bouge pas.'],
    'tip2_input': ['{input} — тормоз. На скорости тормозите плавно, иначе перелетите через руль.',
                   '{input} brakes. At speed, brake gently or you will fly over the bars.',
                   '{input}でブレーキ。スピードが出ているときは、そっとかけないと前に投げ出されます。',
                   '{input} 是刹车。高速时要轻点刹车，否则会飞出车把。',
                   '{input}(으)로 브레이크를 겁니다. 빠를 때 세게 밟으면 앞으로 날아갑니다.',
                   '{input} bremst. Bei Tempo sanft bremsen, sonst fliegst du über den Lenker.',
                   '{input} frena. Ad alta velocità frena piano, o volerai oltre il manubrio.',
                   '{input} frena. A toda velocidad, frena suave o saldrás volando por el manillar.',
                   '{input} freine. À pleine vitesse, freine en douceur ou tu passeras par-dessus le guidon.'],
    'tip3_input': ['{input} разворачивает байк — можно ехать назад.',
                   '{input} turns the bike around to ride the other way.',
                   '{input}でバイクの向きを変え、逆方向に走れます。',
                   '{input} 可以让摩托掉头，朝反方向骑。',
                   '{input}(으)로 바이크의 방향을 바꿔 반대로 달립니다.',
                   '{input} wendet das Bike, dann fährst du in die andere Richtung.',
                   '{input} gira la moto per andare nell’altra direzione.',
                   '{input} da la vuelta a la moto para ir en sentido contrario.',
                   '{input} fait demi-tour pour rouler dans l’autre sens.'],
})

# ---- Ads: the loss panel's rewarded-video button (assets/prefabs/ride_panels.prefab) ----
T.update({
    'watch_video': ['Смотреть видео', 'Watch a video', '動画を見る', '观看视频', '동영상 보기', 'Video ansehen',
                    'Guarda un video', 'Ver un vídeo', 'Regarder une vidéo'],
})

# ---- The games service: the sign-in screen, leaderboard buttons, world records ----
T.update({
    # The heading of the notice of an achievement just unlocked (assets/prefabs/achievement_notice.prefab).
    'achievement_unlocked': ['Достижение получено', 'Achievement unlocked', '実績解除', '成就已解锁', '업적 달성',
                             'Erfolg freigeschaltet', 'Obiettivo sbloccato', 'Logro desbloqueado', 'Succès débloqué'],
    'sign_in': ['Войти', 'Sign in', 'サインイン', '登录', '로그인', 'Anmelden', 'Accedi', 'Iniciar sesión', 'Se connecter'],
    'sign_out': ['Выйти', 'Sign out', 'サインアウト', '退出登录', '로그아웃', 'Abmelden', 'Esci', 'Cerrar sesión',
                 'Se déconnecter'],
    'signin_hello': ['Вы вошли. Добро пожаловать!', 'Signed in. Welcome!', 'サインインしました。ようこそ！', '已登录，欢迎！',
                     '로그인했습니다. 환영합니다!', 'Angemeldet. Willkommen!', 'Accesso effettuato. Benvenuto!',
                     'Sesión iniciada. ¡Bienvenido!', 'Connecté. Bienvenue !'],
    'signin_failed': ['Не удалось войти', 'Sign-in failed', 'サインインできませんでした', '登录失败', '로그인하지 못했습니다',
                      'Anmeldung fehlgeschlagen', 'Accesso non riuscito', 'No se pudo iniciar sesión',
                      'Échec de la connexion'],
    'signed_out': ['Вы вышли. До встречи!', 'Signed out. See you soon!', 'サインアウトしました。またね！', '已退出登录，再见！',
                   '로그아웃했습니다. 또 만나요!', 'Abgemeldet. Bis bald!', 'Disconnesso. A presto!',
                   'Sesión cerrada. ¡Hasta pronto!', 'Déconnecté. À bientôt !'],
    'world_record': ['Мировой рекорд', 'World record', '世界記録', '世界纪录', '세계 기록', 'Weltrekord', 'Record mondiale',
                     'Récord mundial', 'Record du monde'],
    'leaderboard': ['Рекорды', 'Leaderboard', 'ランキング', '排行榜', '순위표', 'Bestenliste', 'Classifica', 'Clasificación',
                    'Classement'],
    'leaderboard_no_auth': ['Войдите на главном экране, чтобы увидеть рекорды',
                            'Sign in on the home screen to see the leaderboard',
                            'ランキングを見るにはホーム画面でサインインしてください', '在主页登录后即可查看排行榜',
                            '순위표를 보려면 홈 화면에서 로그인하세요',
                            'Melde dich auf dem Startbildschirm an, um die Bestenliste zu sehen',
                            'Accedi dalla schermata iniziale per vedere la classifica',
                            'Inicia sesión en la pantalla de inicio para ver la clasificación',
                            'Connecte-toi sur l’écran d’accueil pour voir le classement'],
    'top_times': ['Лучшее время', 'Top times', 'トップタイム', '最快成绩', '최고 기록들', 'Bestzeiten', 'Tempi migliori',
                  'Mejores tiempos', 'Meilleurs temps'],
})

# The controls panel of the home screen.
T.update({
    'controls': ['Управление', 'Controls', '操作設定', '操作设置', '조작 설정', 'Steuerung', 'Comandi', 'Controles',
                 'Commandes'],
    'keyboard': ['Клавиатура', 'Keyboard', 'キーボード', '键盘', '키보드', 'Tastatur', 'Tastiera', 'Teclado', 'Clavier'],
    'gamepad': ['Геймпад', 'Gamepad', 'ゲームパッド', '手柄', '게임패드', 'Gamepad', 'Gamepad', 'Mando', 'Manette'],
    'act_gas': ['Газ', 'Gas', 'アクセル', '油门', '가속', 'Gas', 'Gas', 'Acelerar', 'Accélérer'],
    'act_brake': ['Тормоз', 'Brake', 'ブレーキ', '刹车', '브레이크', 'Bremse', 'Freno', 'Frenar', 'Freiner'],
    'act_swap': ['Разворот', 'Swap direction', '向きを変える', '掉头', '방향 전환', 'Richtung wechseln', 'Cambia direzione',
                 'Cambiar sentido', 'Changer de sens'],
    # The lean is by the screen: the key's side is where the rider throws his
    # weight (back when riding right, forward when riding left).
    'act_leanleft': ['Наклон влево', 'Lean left', '左に傾ける', '向左倾', '왼쪽으로 기울기', 'Nach links lehnen',
                     'Inclina a sinistra', 'Inclinarse a la izquierda', 'Se pencher à gauche'],
    'act_leanright': ['Наклон вправо', 'Lean right', '右に傾ける', '向右倾', '오른쪽으로 기울기', 'Nach rechts lehnen',
                      'Inclina a destra', 'Inclinarse a la derecha', 'Se pencher à droite'],
    'act_back': ['Пауза / назад', 'Pause / back', 'ポーズ / 戻る', '暂停 / 返回', '일시 정지 / 뒤로', 'Pause / zurück',
                 'Pausa / indietro', 'Pausa / atrás', 'Pause / retour'],
    'reset': ['Сбросить', 'Reset', '初期設定に戻す', '恢复默认', '초기화', 'Zurücksetzen', 'Ripristina', 'Restablecer',
              'Réinitialiser'],
    'listen_hint': ['Нажмите клавишу или кнопку геймпада (Esc — отмена)', 'Press a key or a gamepad button (Esc cancels)',
                    'キーかパッドのボタンを押してください（Escで取消）', '请按一个键或手柄按钮（Esc 取消）',
                    '키나 게임패드 버튼을 누르세요 (Esc: 취소)', 'Drück eine Taste oder einen Gamepad-Knopf (Esc bricht ab)',
                    'Premi un tasto o un pulsante del gamepad (Esc annulla)',
                    'Pulsa una tecla o un botón del mando (Esc cancela)',
                    'Appuie sur une touche ou un bouton de manette (Échap annule)'],
    # The Gunner mode's aim: how fast the mouse turns it, and whether up and down are turned over.
    'aim_sensitivity': ['Чувствительность прицела', 'Aim sensitivity', '照準の感度', '瞄准灵敏度', '조준 감도',
                        'Zielempfindlichkeit', 'Sensibilità della mira', 'Sensibilidad de la mira',
                        'Sensibilité de la visée'],
    'aim_invert': ['Инвертировать прицел по вертикали', 'Invert aim up/down', '照準の上下を反転', '瞄准上下反转',
                   '조준 상하 반전', 'Zielen oben/unten umkehren', 'Inverti mira su/giù', 'Invertir la mira vertical',
                   'Inverser la visée haut/bas'],
    'on': ['Вкл.', 'On', 'オン', '开', '켜짐', 'An', 'Sì', 'Sí', 'Oui'],
    'off': ['Выкл.', 'Off', 'オフ', '关', '꺼짐', 'Aus', 'No', 'No', 'Non'],
    'swap_note': ['Занятая клавиша меняется местами со старой', 'A key already in use swaps with the old one',
                  '使用中のキーは元のキーと入れ替わります', '已被占用的键会与原来的键互换', '이미 쓰는 키는 원래 키와 서로 바뀝니다',
                  'Eine belegte Taste tauscht mit der alten', 'Un tasto già usato si scambia con il vecchio',
                  'Una tecla ya usada se intercambia con la anterior', 'Une touche déjà prise s’échange avec l’ancienne'],
})

# Each language's name as its speakers write it (never translated).
LANGUAGE_NAMES = ['Русский', 'English', '日本語', '中文', '한국어', 'Deutsch', 'Italiano', 'Español', 'Français']


def multilang(key, **fmt):
    """The MultylangChoose fields of one label."""
    texts = [t.format(**fmt) for t in T[key]]
    return ' '.join(f'text{code}={quote(text)}' for code, text in zip(CODES, texts))


def english(key, **fmt):
    return T[key][1].format(**fmt)


def quote(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


if __name__ == '__main__':
    import argparse
    import sys
    argparse.ArgumentParser(description=__doc__ + '\nRun on its own, it checks that every text comes in all nine languages.',
                            formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    short = [key for key, texts in T.items() if len(texts) != len(CODES)]
    if short:
        print(f"strings.py: not in all {len(CODES)} languages: {', '.join(short)}", file=sys.stderr)
        sys.exit(1)
    print(f"strings.py: {len(T)} texts, each in all {len(CODES)} languages")
