#include "tokenreader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "report.h"

std::string NextToken(std::istream& in) {
  in.clear();
  std::string tok;
  std::streambuf* sb = in.rdbuf();
  int c = sb->sgetc();
  while (c != EOF && std::isspace(c)) c = sb->snextc();
  while (c != EOF && !std::isspace(c) && tok.size() < 25) {
    tok += static_cast<char>(c);
    c = sb->snextc();
  }
  if (tok.empty()) return "end of file";
  return ShowToken(tok);
}

namespace {

// std::isspace in the "C" locale, the only one the programs run in (they
// never set another), without a call per character.
inline bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A plain decimal token: an optional minus, digits with at most one point
// (for a real), an optional exponent (for a real).
bool Plain(const char* b, const char* e, bool real) {
  const char* p = b;
  if (p < e && *p == '-') ++p;
  const char* digits = p;
  while (p < e && *p >= '0' && *p <= '9') ++p;
  size_t n = static_cast<size_t>(p - digits);
  if (!real) return n > 0 && p == e;
  if (p < e && *p == '.') {
    ++p;
    const char* frac = p;
    while (p < e && *p >= '0' && *p <= '9') ++p;
    n += static_cast<size_t>(p - frac);
  }
  if (n == 0) return false;
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < e && (*p == '+' || *p == '-')) ++p;
    const char* exp = p;
    while (p < e && *p >= '0' && *p <= '9') ++p;
    if (p == exp) return false;
  }
  return p == e;
}

}  // namespace

std::string TokenReader::NextToken() {
  SkipSpace();
  size_t end = TokenEnd();
  if (end == pos_) return "end of file";
  return ShowToken(buf_.substr(pos_, std::min<size_t>(end - pos_, 25)));
}

bool TokenReader::More() {
  if (eof_) return false;
  if (pos_ > (1u << 20)) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char chunk[1 << 16];
  std::streamsize n = sb_->sgetn(chunk, sizeof chunk);
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  buf_.append(chunk, static_cast<size_t>(n));
  return true;
}

void TokenReader::SkipSpace() {
  for (;;) {
    while (pos_ < buf_.size() && IsSpace(static_cast<unsigned char>(buf_[pos_]))) ++pos_;
    if (pos_ < buf_.size() || !More()) return;
  }
}

size_t TokenReader::TokenEnd() {
  size_t e = pos_;
  for (;;) {
    while (e < buf_.size() && !IsSpace(static_cast<unsigned char>(buf_[e]))) ++e;
    if (e < buf_.size() || !More()) return e;
  }
}

bool TokenReader::Read(bool real, double* dv, int* iv) {
  SkipSpace();
  const size_t end = TokenEnd();
  if (end == pos_) return false;
  const char* b = buf_.data() + pos_;
  const char* e = buf_.data() + end;
  if (end - pos_ <= 64 && Plain(b, e, real)) {
    double d = 0.0;
    int i = 0;
    std::from_chars_result r = real ? std::from_chars(b, e, d) : std::from_chars(b, e, i);
    if (r.ec == std::errc() && r.ptr == e && std::isfinite(d)) {
      if (real) {
        *dv = d;
      } else {
        *iv = i;
      }
      pos_ = end;
      return true;
    }
  }
  // Anything else: the stream's own extraction on the token's text.
  std::istringstream one(std::string(b, e));
  if (real ? !(one >> *dv) : !(one >> *iv)) return false;
  pos_ += one.eof() ? end - pos_ : static_cast<size_t>(one.tellg());
  return true;
}
