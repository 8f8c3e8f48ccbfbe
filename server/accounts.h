// Players' names, passwords and session tokens.
#pragma once

#include <string>

namespace server {

// Why a name cannot be a player's ("" when it can): 3 to 20 characters of
// letters (any script's), digits, spaces, '-' and '_', in UTF-8, with no space
// at either end.
std::string nameProblem(const std::string& name);
// Why a password cannot be one ("" when it can): 8 to 128 bytes.
std::string passwordProblem(const std::string& password);
// The form two names that differ only in ASCII case share: one player each.
std::string nameKey(const std::string& name);

// The password hashed with argon2id (libsodium's string form, salt included).
std::string hashPassword(const std::string& password);
bool checkPassword(const std::string& stored, const std::string& password);

// 256 random bits as 64 lowercase hex digits; validToken: of that form.
std::string newToken();
bool validToken(const std::string& token);

}  // namespace server
