// Lexical helpers for the gateway's MySQL-dialect statement texts.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace plimora::backend {

// Runs of white space become one blank; leading and trailing white space is dropped.
// White space inside quoted literals and identifiers is kept as it is.
std::string collapse_whitespace(const std::string& sql);

enum class TokenKind { Word, Identifier, String, Number, Placeholder, Symbol };

struct Token {
  TokenKind kind;
  std::string text;   // source text, quotes included
  std::string value;  // identifier or string without quotes; words upper-cased
};

struct StatementSyntaxError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Splits a statement into tokens; throws StatementSyntaxError on an unterminated quote,
// a comment or a statement separator.
std::vector<Token> tokenize(const std::string& sql);
// Joins tokens back into a statement text, one blank between tokens.
std::string join_tokens(const std::vector<Token>& tokens);
// Number of ? placeholders.
size_t count_placeholders(const std::vector<Token>& tokens);

}  // namespace plimora::backend
