#include "backend/server/statement_text.h"

#include <cctype>
#include <stdexcept>

namespace plimora::backend {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Letters of identifiers: ASCII letters, digits, '_', '$' and every byte of a UTF-8 sequence.
bool is_word_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

// End (one past) of the quoted run starting at i; a doubled quote stands for itself.
size_t quoted_end(const std::string& s, size_t i) {
  char q = s[i];
  size_t j = i + 1;
  while (j < s.size()) {
    if (q != '`' && s[j] == '\\') {
      j += 2;
      continue;
    }
    if (s[j] == q) {
      if (j + 1 < s.size() && s[j + 1] == q) {
        j += 2;
        continue;
      }
      return j + 1;
    }
    ++j;
  }
  return std::string::npos;
}

std::string unquote(const std::string& text) {
  char q = text.front();
  std::string out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == q && i + 2 < text.size() && text[i + 1] == q) {
      out += q;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string collapse_whitespace(const std::string& sql) {
  std::string out;
  bool pending_space = false;
  size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (is_space(c)) {
      pending_space = !out.empty();
      ++i;
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    if (c == '\'' || c == '"' || c == '`') {
      size_t end = quoted_end(sql, i);
      if (end == std::string::npos) end = sql.size();
      out.append(sql, i, end - i);
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

std::vector<Token> tokenize(const std::string& sql) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (is_space(c)) {
      ++i;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      size_t end = quoted_end(sql, i);
      if (end == std::string::npos) throw StatementSyntaxError("unterminated quote");
      std::string text = sql.substr(i, end - i);
      tokens.push_back({c == '`' ? TokenKind::Identifier : TokenKind::String, text, unquote(text)});
      i = end;
      continue;
    }
    if (c == '?') {
      tokens.push_back({TokenKind::Placeholder, "?", "?"});
      ++i;
      continue;
    }
    if (c == ';' || c == '#' || (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') ||
        (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*')) {
      throw StatementSyntaxError("comments and statement separators are not accepted");
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '.')) ++j;
      tokens.push_back({TokenKind::Number, sql.substr(i, j - i), sql.substr(i, j - i)});
      i = j;
      continue;
    }
    if (is_word_char(c)) {
      size_t j = i;
      while (j < sql.size() && is_word_char(sql[j])) ++j;
      std::string text = sql.substr(i, j - i);
      std::string upper = text;
      for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      tokens.push_back({TokenKind::Word, text, upper});
      i = j;
      continue;
    }
    // Two-character operators, then single symbols.
    static const char* const two[] = {"<=", ">=", "<>", "!=", "||", "&&"};
    bool matched = false;
    for (const char* op : two) {
      if (sql.compare(i, 2, op) == 0) {
        tokens.push_back({TokenKind::Symbol, op, op});
        i += 2;
        matched = true;
        break;
      }
    }
    if (matched) continue;
    tokens.push_back({TokenKind::Symbol, std::string(1, c), std::string(1, c)});
    ++i;
  }
  return tokens;
}

std::string join_tokens(const std::vector<Token>& tokens) {
  std::string out;
  const Token* prev = nullptr;
  for (const auto& t : tokens) {
    // A function name stays against its parenthesis: MariaDB reads "count (" as another name.
    bool call = prev && prev->kind == TokenKind::Word && t.kind == TokenKind::Symbol && t.text == "(";
    if (!out.empty() && !call) out += ' ';
    out += t.text;
    prev = &t;
  }
  return out;
}

size_t count_placeholders(const std::vector<Token>& tokens) {
  size_t n = 0;
  for (const auto& t : tokens)
    if (t.kind == TokenKind::Placeholder) ++n;
  return n;
}

}  // namespace plimora::backend
