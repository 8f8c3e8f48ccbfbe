/*
 * Fills the engine's text table with the wording of the sign-in, leaderboard, achievement and
 * placeholder-ad screens. It is one straight run of kb::addText calls, each pairing an id with
 * nine translations keyed by a three-letter language code. Nothing is returned or kept here, so
 * the id is the only link between a screen and its wording. Four texts carry a {} mark for a value
 * known only when the text is shown; the others are complete as they stand. No id occurs twice, so
 * the order of the calls merely groups them by screen.
 */
#include "results/screen_texts.h"

#include "platform/core/texts.h"

namespace results {

// Ids and language codes are plain strings the compiler cannot check, so a mistyped one still
// builds. Each call lists the same nine codes in the same order, which makes a gap easy to spot. A
// new language needs an entry in every call, and a {} has to survive in each translation of a text
// that has one.
void registerScreenTexts() {
    // The frame of the service's and the ads' screens, the lists and their notices.
    kb::addText("close", {{"Rus", "Закрыть"}, {"Eng", "Close"}, {"Jap", "閉じる"}, {"Chi", "关闭"}, {"Kor", "닫기"},
                {"Ger", "Schließen"}, {"Ita", "Chiudi"}, {"Spa", "Cerrar"}, {"Fra", "Fermer"}});
    // A heading in the plural; the notice for an empty list is a text of its own, not this word
    // with something added.
    kb::addText("leaderboards", {{"Rus", "Таблицы рекордов"}, {"Eng", "Leaderboards"}, {"Jap", "ランキング"},
                {"Chi", "排行榜"}, {"Kor", "순위표"}, {"Ger", "Bestenlisten"}, {"Ita", "Classifiche"},
                {"Spa", "Clasificaciones"}, {"Fra", "Classements"}});
    // Written out whole because the noun changes after a negation: Russian "Таблицы" becomes
    // "Таблиц", and Italian and French go from plural to singular.
    kb::addText("no_leaderboards", {{"Rus", "Таблиц рекордов пока нет"}, {"Eng", "No leaderboards yet"},
                {"Jap", "ランキングはまだありません"}, {"Chi", "还没有排行榜"}, {"Kor", "아직 순위표가 없습니다"},
                {"Ger", "Noch keine Bestenlisten"}, {"Ita", "Ancora nessuna classifica"},
                {"Spa", "Aún no hay clasificaciones"}, {"Fra", "Pas encore de classement"}});
    // The {} takes the player's name and its place differs: first in Japanese, Chinese and Korean,
    // later in the other six. The name therefore has to be substituted, not appended: "Player1"
    // gives "Best times of Player1" but "Player1 のベストタイム".
    kb::addText("best_times_of", {{"Rus", "Рекорды игрока {}"}, {"Eng", "Best times of {}"}, {"Jap", "{} のベストタイム"},
                {"Chi", "{} 的最佳成绩"}, {"Kor", "{} 님의 최고 기록"}, {"Ger", "Bestzeiten von {}"},
                {"Ita", "Migliori tempi di {}"}, {"Spa", "Mejores tiempos de {}"}, {"Fra", "Meilleurs temps de {}"}});
    // States a condition, not an error. Italian and Spanish speak of the access or the session, so
    // the wording need not agree with the player's gender.
    kb::addText("not_signed_in", {{"Rus", "Вход не выполнен"}, {"Eng", "Not signed in"}, {"Jap", "サインインしていません"},
                {"Chi", "未登录"}, {"Kor", "로그인하지 않음"}, {"Ger", "Nicht angemeldet"}, {"Ita", "Accesso non effettuato"},
                {"Spa", "Sesión no iniciada"}, {"Fra", "Non connecté"}});
    kb::addText("achievements", {{"Rus", "Достижения"}, {"Eng", "Achievements"}, {"Jap", "実績"}, {"Chi", "成就"},
                {"Kor", "업적"}, {"Ger", "Erfolge"}, {"Ita", "Obiettivi"}, {"Spa", "Logros"}, {"Fra", "Succès"}});
    // Like no_leaderboards, this cannot be built from its heading: Russian "Достижения" turns into
    // "Достижений" and Italian "Obiettivi" into the singular "obiettivo".
    kb::addText("no_achievements", {{"Rus", "Достижений пока нет"}, {"Eng", "No achievements yet"},
                {"Jap", "実績はまだありません"}, {"Chi", "还没有成就"}, {"Kor", "아직 업적이 없습니다"}, {"Ger", "Noch keine Erfolge"},
                {"Ita", "Ancora nessun obiettivo"}, {"Spa", "Aún no hay logros"}, {"Fra", "Pas encore de succès"}});
    kb::addText("advertisement", {{"Rus", "Реклама"}, {"Eng", "Advertisement"}, {"Jap", "広告"}, {"Chi", "广告"},
                {"Kor", "광고"}, {"Ger", "Werbung"}, {"Ita", "Pubblicità"}, {"Spa", "Publicidad"},
                {"Fra", "Publicité"}});
    // Starts in lower case, as a line read under a heading would; German keeps its capital because
    // it is a noun. The dashes and the French apostrophe are not ASCII, so this file has to stay
    // in UTF-8.
    kb::addText("placeholder_ad", {{"Rus", "рекламная заглушка — здесь ничего не продают"},
                {"Eng", "placeholder ad — nothing is being sold"}, {"Jap", "仮の広告 — 何も販売していません"},
                {"Chi", "占位广告 — 不出售任何商品"}, {"Kor", "임시 광고 — 아무것도 판매하지 않습니다"},
                {"Ger", "Platzhalter-Werbung — hier wird nichts verkauft"},
                {"Ita", "annuncio segnaposto — qui non si vende nulla"},
                {"Spa", "anuncio de prueba — aquí no se vende nada"},
                {"Fra", "publicité factice — rien n’est à vendre ici"}});
    // The local games service: the sign-in dialog, the achievements' states, no connection.
    kb::addText("sign_in", {{"Rus", "Вход"}, {"Eng", "Sign in"}, {"Jap", "サインイン"}, {"Chi", "登录"}, {"Kor", "로그인"},
                {"Ger", "Anmelden"}, {"Ita", "Accedi"}, {"Spa", "Iniciar sesión"}, {"Fra", "Connexion"}});
    // Separate from account_name below: this one labels a local profile, that one a player known
    // to the online service.
    kb::addText("profile_name", {{"Rus", "Имя профиля"}, {"Eng", "Profile name"}, {"Jap", "プロフィール名"},
                {"Chi", "个人资料名称"}, {"Kor", "프로필 이름"}, {"Ger", "Profilname"}, {"Ita", "Nome del profilo"},
                {"Spa", "Nombre del perfil"}, {"Fra", "Nom du profil"}});
    // A prompt telling the player what to do, where profile_name only names the field. Italian,
    // Spanish and French address the player informally, as stays_here does too.
    kb::addText("type_your_name", {{"Rus", "Введите имя"}, {"Eng", "Type your name"}, {"Jap", "名前を入力"},
                {"Chi", "输入你的名字"}, {"Kor", "이름을 입력하세요"}, {"Ger", "Namen eingeben"}, {"Ita", "Scrivi il tuo nome"},
                {"Spa", "Escribe tu nombre"}, {"Fra", "Saisis ton nom"}});
    // This is a promise about where data is kept, so it fits only the local service; on_server is
    // its counterpart for the online one. If the local service ever sent data elsewhere, all nine
    // sentences would have to change.
    kb::addText("stays_here", {{"Rus", "Профиль, рекорды и достижения хранятся на этом компьютере."},
                {"Eng", "Your profile, best times and achievements stay on this computer."},
                {"Jap", "プロフィール、ベストタイム、実績はこのコンピューターに保存されます。"}, {"Chi", "你的资料、最佳成绩和成就都保存在这台电脑上。"},
                {"Kor", "프로필, 최고 기록, 업적은 이 컴퓨터에 저장됩니다."},
                {"Ger", "Profil, Bestzeiten und Erfolge bleiben auf diesem Computer."},
                {"Ita", "Profilo, tempi migliori e obiettivi restano su questo computer."},
                {"Spa", "Tu perfil, tus mejores tiempos y tus logros se guardan en este ordenador."},
                {"Fra", "Ton profil, tes meilleurs temps et tes succès restent sur cet ordinateur."}});
    // Not interchangeable with close: the two use different words in each of the nine languages,
    // and this one means giving up what the dialog asked for.
    kb::addText("cancel", {{"Rus", "Отмена"}, {"Eng", "Cancel"}, {"Jap", "キャンセル"}, {"Chi", "取消"}, {"Kor", "취소"},
                {"Ger", "Abbrechen"}, {"Ita", "Annulla"}, {"Spa", "Cancelar"}, {"Fra", "Annuler"}});
    // Forms a pair with unlocked_on. Russian opposes "Закрыто" to "Открыто", and Japanese and
    // Chinese build both texts on the same verb, so reword the two together.
    kb::addText("locked", {{"Rus", "Закрыто"}, {"Eng", "Locked"}, {"Jap", "未解除"}, {"Chi", "未解锁"}, {"Kor", "잠김"},
                {"Ger", "Gesperrt"}, {"Ita", "Bloccato"}, {"Spa", "Bloqueado"}, {"Fra", "Verrouillé"}});
    // The {} has to be a date already turned into text: German "am", Italian "il", Spanish "el"
    // and French "le" read properly only before a date, not before a word such as "today" or a
    // number of days.
    kb::addText("unlocked_on", {{"Rus", "Открыто {}"}, {"Eng", "Unlocked {}"}, {"Jap", "{} に解除"}, {"Chi", "{} 解锁"},
                {"Kor", "{} 달성"}, {"Ger", "Freigeschaltet am {}"}, {"Ita", "Sbloccato il {}"},
                {"Spa", "Desbloqueado el {}"}, {"Fra", "Débloqué le {}"}});
    // Blames the player's own connection. When the internet works but the games server stays
    // silent, server_down is the text that fits.
    kb::addText("no_connection", {{"Rus", "Нет подключения к интернету"}, {"Eng", "No internet connection"},
                {"Jap", "インターネットに接続されていません"}, {"Chi", "没有网络连接"}, {"Kor", "인터넷에 연결되어 있지 않습니다"},
                {"Ger", "Keine Internetverbindung"}, {"Ita", "Nessuna connessione a Internet"},
                {"Spa", "Sin conexión a Internet"}, {"Fra", "Pas de connexion Internet"}});
    // The online games service's account dialog and notices.
    kb::addText("account_name", {{"Rus", "Имя игрока"}, {"Eng", "Player name"}, {"Jap", "プレイヤー名"}, {"Chi", "玩家名称"},
                {"Kor", "플레이어 이름"}, {"Ger", "Spielername"}, {"Ita", "Nome del giocatore"}, {"Spa", "Nombre de jugador"},
                {"Fra", "Nom du joueur"}});
    kb::addText("password", {{"Rus", "Пароль"}, {"Eng", "Password"}, {"Jap", "パスワード"}, {"Chi", "密码"}, {"Kor", "비밀번호"},
                {"Ger", "Passwort"}, {"Ita", "Password"}, {"Spa", "Contraseña"}, {"Fra", "Mot de passe"}});
    // Gives only the lower limit, as a short hint for the field; bad_password states both limits.
    // The 8 is written into every translation of both texts, so a change of the rule means editing
    // eighteen strings.
    kb::addText("type_password", {{"Rus", "Не меньше 8 символов"}, {"Eng", "At least 8 characters"},
                {"Jap", "8文字以上"}, {"Chi", "至少8个字符"}, {"Kor", "8자 이상"}, {"Ger", "Mindestens 8 Zeichen"},
                {"Ita", "Almeno 8 caratteri"}, {"Spa", "Al menos 8 caracteres"}, {"Fra", "Au moins 8 caractères"}});
    // Japanese and Russian say only "create", without naming an account, so the text is clear only
    // inside the account dialog.
    kb::addText("create_account", {{"Rus", "Создать"}, {"Eng", "New account"}, {"Jap", "新規作成"}, {"Chi", "创建账号"},
                {"Kor", "계정 만들기"}, {"Ger", "Neues Konto"}, {"Ita", "Nuovo account"}, {"Spa", "Crear cuenta"},
                {"Fra", "Créer un compte"}});
    // The {} takes the server's name. Six translations put a full stop right after it, so a name
    // ending in a dot would show two. In Korean the particle follows the mark directly; this
    // particle has one form after any ending, so every name fits.
    kb::addText("on_server", {{"Rus", "Рекорды и достижения хранятся на сервере {}."},
                {"Eng", "Your best times and achievements are kept on the server {}."},
                {"Jap", "ベストタイムと実績はサーバー {} に保存されます。"}, {"Chi", "你的最佳成绩和成就保存在服务器 {} 上。"},
                {"Kor", "최고 기록과 업적은 서버 {}에 저장됩니다."},
                {"Ger", "Bestzeiten und Erfolge liegen auf dem Server {}."},
                {"Ita", "Tempi migliori e obiettivi restano sul server {}."},
                {"Spa", "Tus mejores tiempos y logros se guardan en el servidor {}."},
                {"Fra", "Tes meilleurs temps et succès sont gardés sur le serveur {}."}});
    // Names both possible causes and does not say which one applies, so the player has to check
    // the two fields.
    kb::addText("bad_login", {{"Rus", "Неверное имя или пароль"}, {"Eng", "Wrong name or password"},
                {"Jap", "名前またはパスワードが違います"}, {"Chi", "名称或密码错误"}, {"Kor", "이름 또는 비밀번호가 틀렸습니다"},
                {"Ger", "Name oder Passwort falsch"}, {"Ita", "Nome o password errati"},
                {"Spa", "Nombre o contraseña incorrectos"}, {"Fra", "Nom ou mot de passe incorrect"}});
    // For a name that is well formed but belongs to somebody else; a name of the wrong length or
    // with other characters is the case of bad_name.
    kb::addText("name_taken", {{"Rus", "Это имя уже занято"}, {"Eng", "That name is taken"}, {"Jap", "その名前は使われています"},
                {"Chi", "该名称已被使用"}, {"Kor", "이미 사용 중인 이름입니다"}, {"Ger", "Der Name ist schon vergeben"},
                {"Ita", "Il nome è già in uso"}, {"Spa", "Ese nombre ya existe"}, {"Fra", "Ce nom est déjà pris"}});
    // Only describes the rule and checks nothing. Both ends count as allowed: "ab" with 2
    // characters is too short, "abc" with 3 fits, and 21 characters are too many.
    kb::addText("bad_name", {{"Rus", "Имя: от 3 до 20 букв, цифр, пробелов, - и _"},
                {"Eng", "A name has 3 to 20 letters, digits, spaces, - or _"},
                {"Jap", "名前は3〜20文字の文字、数字、空白、- または _"}, {"Chi", "名称为3到20个字母、数字、空格、- 或 _"},
                {"Kor", "이름은 3~20자의 글자, 숫자, 공백, - 또는 _"},
                {"Ger", "Ein Name hat 3 bis 20 Buchstaben, Ziffern, Leerzeichen, - oder _"},
                {"Ita", "Un nome ha da 3 a 20 lettere, cifre, spazi, - o _"},
                {"Spa", "Un nombre tiene de 3 a 20 letras, cifras, espacios, - o _"},
                {"Fra", "Un nom a 3 à 20 lettres, chiffres, espaces, - ou _"}});
    // Both ends are included: 7 characters are too few, 8 and 128 fit, 129 are too many. The lower
    // limit has to agree with type_password, or the hint would invite a password this text then
    // refuses.
    kb::addText("bad_password", {{"Rus", "Пароль: от 8 до 128 символов"}, {"Eng", "A password has 8 to 128 characters"},
                {"Jap", "パスワードは8〜128文字"}, {"Chi", "密码为8到128个字符"}, {"Kor", "비밀번호는 8~128자"},
                {"Ger", "Ein Passwort hat 8 bis 128 Zeichen"}, {"Ita", "Una password ha da 8 a 128 caratteri"},
                {"Spa", "Una contraseña tiene de 8 a 128 caracteres"}, {"Fra", "Un mot de passe a 8 à 128 caractères"}});
    // Tells the player that nothing is lost, so it suits only results that really are stored and
    // sent later. It is among the longest texts here and needs a label that can wrap.
    kb::addText("server_down", {{"Rus", "Сервер не отвечает: результаты сохранятся здесь и уйдут позже."},
                {"Eng", "The games server does not answer: your times wait here and go later."},
                {"Jap", "サーバーが応答しません。記録はここに保存され、後で送信されます。"},
                {"Chi", "服务器没有响应：成绩先保存在这里，稍后发送。"},
                {"Kor", "서버가 응답하지 않습니다. 기록은 여기에 저장되었다가 나중에 전송됩니다."},
                {"Ger", "Der Server antwortet nicht: Zeiten warten hier und gehen später."},
                {"Ita", "Il server non risponde: i tempi restano qui e partono dopo."},
                {"Spa", "El servidor no responde: tus tiempos esperan aquí y se envían luego."},
                {"Fra", "Le serveur ne répond pas : tes temps attendent ici et partiront plus tard."}});
    // Speaks of pressing a run, so it belongs beside a list whose rows can be pressed. Some
    // translations say press, others tap or touch.
    kb::addText("race_hint", {{"Rus", "Нажмите на заезд, чтобы гоняться с его призраком"},
                {"Eng", "Press a run to race its ghost"}, {"Jap", "走りを押すとそのゴーストと競走できます"},
                {"Chi", "点击一次成绩即可与其幽灵车比赛"}, {"Kor", "기록을 누르면 그 고스트와 경주합니다"},
                {"Ger", "Tippe auf eine Fahrt, um gegen ihren Geist zu fahren"},
                {"Ita", "Tocca una corsa per sfidare il suo fantasma"},
                {"Spa", "Pulsa una carrera para competir con su fantasma"},
                {"Fra", "Touche une course pour affronter son fantôme"}});
    // The placeholder ads' own lines.
    kb::addText("banner_line", {{"Rus", "баннер-заглушка — здесь ничего не продают"},
                {"Eng", "placeholder banner — nothing is sold here"}, {"Jap", "仮のバナー — 何も販売していません"},
                {"Chi", "占位横幅 — 不出售任何商品"}, {"Kor", "임시 배너 — 아무것도 판매하지 않습니다"},
                {"Ger", "Platzhalter-Banner — hier wird nichts verkauft"},
                {"Ita", "banner segnaposto — qui non si vende nulla"},
                {"Spa", "banner de prueba — aquí no se vende nada"},
                {"Fra", "bannière factice — rien n’est à vendre ici"}});
    // After the dash this matches placeholder_ad in all nine languages; only the kind of ad in
    // front differs. Keep the two in step when rewording.
    kb::addText("video_line", {{"Rus", "видео-заглушка — здесь ничего не продают"},
                {"Eng", "placeholder video — nothing is being sold"}, {"Jap", "仮の動画 — 何も販売していません"},
                {"Chi", "占位视频 — 不出售任何商品"}, {"Kor", "임시 동영상 — 아무것도 판매하지 않습니다"},
                {"Ger", "Platzhalter-Video — hier wird nichts verkauft"},
                {"Ita", "video segnaposto — qui non si vende nulla"},
                {"Spa", "vídeo de prueba — aquí no se vende nada"},
                {"Fra", "vidéo factice — rien n’est à vendre ici"}});
    // True only while watching gives no reward; a video that granted something would need a
    // different text.
    kb::addText("video_grants_nothing", {{"Rus", "Просмотр ничего не меняет в игре"},
                {"Eng", "Watching it changes nothing in your game"}, {"Jap", "視聴してもゲームには何も変わりません"},
                {"Chi", "观看不会改变游戏中的任何内容"}, {"Kor", "시청해도 게임에는 아무 변화가 없습니다"},
                {"Ger", "Das Ansehen ändert nichts an deinem Spiel"}, {"Ita", "Guardarlo non cambia nulla nel gioco"},
                {"Spa", "Verlo no cambia nada en tu partida"}, {"Fra", "La regarder ne change rien à ta partie"}});
    // The {} takes a count of seconds. The short unit avoids plural forms, which Russian would
    // need three of: 1 gives "ends in 1 s" and 5 gives "ends in 5 s" with no special case.
    kb::addText("video_ends_in", {{"Rus", "Видео закончится через {} с"}, {"Eng", "The video ends in {} s"},
                {"Jap", "動画はあと {} 秒で終わります"}, {"Chi", "视频将在 {} 秒后结束"}, {"Kor", "{}초 후에 동영상이 끝납니다"},
                {"Ger", "Das Video endet in {} s"}, {"Ita", "Il video finisce tra {} s"},
                {"Spa", "El vídeo termina en {} s"}, {"Fra", "La vidéo se termine dans {} s"}});
    // Has no {}: it is the text for when the countdown is over, in place of a line that reads "0
    // s".
    kb::addText("video_ended", {{"Rus", "Видео закончилось"}, {"Eng", "The video has ended"}, {"Jap", "動画が終わりました"},
                {"Chi", "视频已结束"}, {"Kor", "동영상이 끝났습니다"}, {"Ger", "Das Video ist zu Ende"},
                {"Ita", "Il video è finito"}, {"Spa", "El vídeo ha terminado"}, {"Fra", "La vidéo est terminée"}});
}

}  // namespace results
