#include "names.h"

namespace demo {

namespace {

const char* const Syllables[] = {
    "ar",  "bel",   "cor",  "dan", "el",   "fen",  "gar",  "hol",   "is",    "jor", "kel", "lin",
    "mor", "nor",   "ost",  "pel", "quin", "ram",  "sel",  "tor",   "ul",    "ven", "wes", "yar",
    "zan", "brook", "ford", "ton", "wick", "dale", "mere", "stead", "haven", "by",  "ley", "mouth"};
const char* const Given[] = {"Ann",  "Ben", "Cara", "Dov", "Edna", "Finn", "Greta", "Hal",
                             "Ines", "Jon", "Kira", "Lev", "Mona", "Nils", "Olga",  "Per",
                             "Rosa", "Sam", "Tess", "Ugo", "Vera", "Walt", "Yusuf", "Zora"};

std::string Capital(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = (char)(s[0] - 32);
  return s;
}

}  // namespace

std::string PlaceName(Rng& r) {
  std::string s = r.Pick(Syllables);
  s += r.Pick(Syllables);
  if (r.Chance(30)) s += r.Pick(Syllables);
  return Capital(s);
}
// Every draw is a statement of its own, never one of two operands: C++ leaves
// the order of operands open, and each compiler would draw another demo.
// The order is the one the first builds (g++ on x86-64) happened to take.
std::string PersonName(Rng& r) {
  std::string family = PlaceName(r);
  return std::string(r.Pick(Given)) + " " + family;
}

std::string Underscored(std::string s) {
  for (char& c : s)
    if (c == ' ') c = '_';
  return s;
}

}  // namespace demo
