// The recipe of the database set-up: the one the engine carries, and the checks any recipe
// must pass before anything is fetched or built from it.
#pragma once

#include <string_view>

namespace orvan::engine {

struct Recipe;

// The recipe as carried, JSON text.
std::string_view embedded_recipe_text();

// Reads and checks the carried recipe. Throws base::Error "Recette de bases intégrée
// illisible : <reader's message>" or the first fault of validate_recipe.
Recipe embedded_recipe();

// Throws base::Error with the recipe's first fault, as a French sentence.
void validate_recipe(const Recipe& recipe);

// Not empty, only ASCII letters, digits, "-" and "_".
bool is_recipe_identifier(std::string_view text);

// A relative path of plain folder and file names (no "..", ".", root, drive or backslash).
bool is_plain_relative_path(std::string_view text);

// An address the set-up accepts: "https://" with a host, or an absolute local "file:///"
// path; no blanks or control characters.
bool is_accepted_url(std::string_view url);

}  // namespace orvan::engine
