/*
 * Builds the text the link compares a board's identification answer with, prints such answers for
 * people, and reports mismatching answers on stderr.
 */
#include "platform/BoardIdentity.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace BoardIdentity {

IdBytes ExpectedIdText() {
  IdBytes text{};
  // The text starts as IdText; the variable replaces it only when set, non-empty and at most eight
  // characters long.
  std::copy(std::begin(IdText), std::end(IdText), text.begin());
  const char* value = std::getenv(IdTextVariable);
  if (!value || !*value) return text;
  const size_t len = std::strlen(value);
  if (len > text.size()) {
    // The too-long warning is printed once per process.
    static bool told = false;
    if (!told) {
      told = true;
      std::fprintf(stderr, "Lu2957HID: %s has %zu characters, a board answers 8; it is ignored\n",
                   IdTextVariable, len);
      std::fflush(stderr);
    }
    return text;
  }
  // The text is zero-filled first so a shorter one is padded; for example, "AB" gives A, B and six
  // zero bytes.
  text.fill(0);
  std::copy_n(value, len, text.begin());
  return text;
}

std::string PrintableIdText(const IdBytes& Text) {
  std::string out;
  for (uint8_t c : Text) {
    // A backslash is escaped too, so \x in the output always starts an escape.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

void ReportForeignIdText(const IdBytes& Received) {
  // Only the last text reported is remembered, so two texts that alternate are each reported every
  // time.
  static std::optional<IdBytes> last;
  if (last == Received) return;
  last = Received;
  std::fprintf(stderr,
               "Lu2957HID: a USB device answered the identification with \"%s\", expected \"%s\" "
               "(set %s to accept another text)\n",
               PrintableIdText(Received).c_str(), PrintableIdText(ExpectedIdText()).c_str(),
               IdTextVariable);
  std::fflush(stderr);
}

}  // namespace BoardIdentity
