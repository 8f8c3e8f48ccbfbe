// The game's languages and texts, for what the engine shows of its own (the
// games service's sign-in dialog and lists, the placeholder ads): the game
// gives them at start, the engine knows none. The player's language is the
// code the game keeps under a settings key it names; a text is looked up by
// an id in the game's tables, in that language.
//
// The ids the engine's screens ask for:
//   close, leaderboards, no_leaderboards, best_times_of ("{}": the player's
//   name), not_signed_in, achievements, no_achievements, advertisement,
//   placeholder_ad, banner_line, video_line, video_grants_nothing,
//   video_ends_in ("{}": seconds), video_ended, sign_in, profile_name,
//   type_your_name, stays_here, cancel, locked, unlocked_on ("{}": a date),
//   no_connection; for the online service's dialog and notices account_name,
//   password, type_password, create_account, on_server ("{}": the server),
//   bad_login, name_taken, bad_name, bad_password, server_down, race_hint.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kb {

// The game's languages: their codes, in the order its tables list them, the
// one a code that is none of them stands for (an empty code too), and the
// settings key that holds the player's choice.
void setLanguages(std::vector<std::string> codes, std::string fallback, std::string settingKey);
const std::vector<std::string>& languageCodes();
// The column of a code in the game's tables: its place among the codes, the
// fallback's for any other (and 0 when the game gave no languages).
int languageColumn(std::string_view code);
// The player's language as stored now, and its column. Needs an engine with a store.
std::string storedLanguage();
int languageColumn();

// A text of the game's, one per language: (code, text) pairs. A second table
// with the same id takes the place of the first.
void addText(std::string id, std::vector<std::pair<std::string, std::string>> texts);
// The text in the player's language (the fallback language's where the table
// has none for it, the id where the game gave no such text), with arg in place
// of "{}". Needs an engine with a store.
std::string text(std::string_view id, std::string_view arg = {});
// The same in the given language.
std::string textIn(std::string_view code, std::string_view id, std::string_view arg = {});
// Whether the game gave a text of this id.
bool hasText(std::string_view id);

}  // namespace kb
