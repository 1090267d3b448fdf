#include "textfiles.h"

#include <string>

#include "doc.h"
#include "names.h"
#include "platform/dos.h"
#include "rng.h"

namespace demo {

namespace {

Bytes McReadMe() {
  Doc d;
  d.Line("MCFILES - sample mailer control files for Quarnel 1063");
  d.Line();
  d.Para(
      "These files show how routing rules and the event schedule are written. Copy the ones you "
      "want into the Quarnel directory, rename them to QUARNEL.RTE and QUARNEL.EVT, and edit "
      "them with any text editor. Quarnel reads them when it starts and whenever you leave the "
      "setup screens.");
  return d.out;
}

Bytes McRoute() {
  Doc d;
  d.Line("; Sample routing rules. The first rule that matches a message wins.");
  d.Line("; ROUTE <how> <destination pattern> [via <address>]");
  d.Line(";");
  d.Line("ROUTE DIRECT 2:411/*");
  d.Line("ROUTE NORMAL 2:*     via 2:411/0");
  d.Line("ROUTE HOLD   1:*     via 1:1/10");
  d.Line("ROUTE HOLD   *");
  d.Line("POLL         2:411/0 every 4 hours");
  return d.out;
}

Bytes McEvents() {
  Doc d;
  d.Line("; Sample event schedule. Times are local; days as Mon..Sun or ALL.");
  d.Line("; EVENT <days> <start> <end> <kind> [options]");
  d.Line(";");
  d.Line("EVENT ALL     03:00 03:45 MAIL      NOREQUESTS  COSTLIMIT 200");
  d.Line("EVENT Mon-Fri 08:00 17:59 USER      NOCALLS");
  d.Line("EVENT Sat,Sun 09:00 21:00 MAIL      MAXREQUESTS 5");
  d.Line("EVENT ALL     23:30 23:40 EXTERNAL  EXIT 40");
  return d.out;
}

}  // namespace

std::vector<ZipMember> McMembers() {
  return {{"MCFILES.TXT", McReadMe(), DosPackTime(22, 14, 6), DosPackDate(1992, 3, 20)},
          {"ROUTE.MC", McRoute(), DosPackTime(21, 52, 40), DosPackDate(1992, 3, 18)},
          {"EVENTS.MC", McEvents(), DosPackTime(21, 58, 12), DosPackDate(1992, 3, 18)}};
}

namespace {

std::string ListDate(int y, int m, int d) {
  return Zero2(m) + "-" + Zero2(d) + "-" + Zero2(y % 100);
}

}  // namespace

Bytes FileList() {
  Rng r(0x4C53540001ull);
  Doc d;
  d.Line("============================================================================");
  d.Line("  MCFILES.LST   Files for Quarnel users, as of 25 March 1992");
  d.Line("============================================================================");
  d.Line();
  d.Para(
      "The first group is in MCFILES.ZIP, which comes with every release. Everything else can "
      "be requested from the Orvandel support system by file request, or downloaded by hand. "
      "Request names as listed; the magic name FILES gets you a fresh copy of this list.",
      2);
  d.Line();
  d.Line("  In MCFILES.ZIP");
  d.Line("  ----------------------------------------------------------------------");
  for (const ZipMember& m : McMembers()) {
    int day = m.dos_date & 31, mon = (m.dos_date >> 5) & 15, year = 1980 + (m.dos_date >> 9);
    d.Line("  " + PadR(m.name, 13) + PadL(Grouped((long)m.data.size()), 8) + "  " +
           ListDate(year, mon, day) + "  " +
           (m.name == "ROUTE.MC"    ? "Sample routing rules"
            : m.name == "EVENTS.MC" ? "Sample event schedule"
                                    : "What these files are"));
  }
  d.Line();
  static const char* const groups[] = {"Quarnel add-ons", "Network lists and cost tables",
                                       "Utilities by users", "Documentation"};
  // clang-format off
  static const char* const what[] = {
      "Event editor",     "Cost table",           "Network list segment", "Log analyser",
      "Message reader",   "Colour set",           "Modem setup notes",    "Script samples",
      "Outbound viewer",  "Request list builder", "Number translator",    "Session statistics",
      "Holiday calendar", "Mail packer",          "Area manager"};
  // clang-format on
  static const char* const detail[] = {"for Quarnel 1063",
                                       "with source",
                                       "shareware",
                                       "for 2400 bps modems",
                                       "for high-speed modems",
                                       "updated weekly",
                                       "in plain text",
                                       "by a Quarnel user",
                                       "revised",
                                       "for the EUR region",
                                       "for the AUS region",
                                       "for the USA East tariff",
                                       "fix for 1062",
                                       "short guide"};
  for (const char* group : groups) {
    d.Line("  " + std::string(group));
    d.Line("  ----------------------------------------------------------------------");
    int n = r.Range(24, 34);
    for (int i = 0; i < n; i++) {
      std::string name = "QN";
      for (int k = 0; k < 4; k++)
        name += (char)(r.Chance(60) ? 'A' + r.Below(26) : '0' + r.Below(10));
      name += r.Chance(80) ? ".ZIP" : ".TXT";
      long size = r.Range(1200, 240000);
      int month = r.Range(1, 12);
      int year = month > 3 ? 1991 : r.Chance(50) ? 1992 : 1991;
      int day = r.Range(1, year == 1992 && month == 3 ? 24 : 28);  // nothing after the list's date
      std::string also = r.Pick(detail);
      std::string desc = std::string(r.Pick(what)) + ", " + also;
      d.Line("  " + PadR(name, 13) + PadL(Grouped(size), 8) + "  " + ListDate(year, month, day) +
             "  " + desc);
    }
    d.Line();
  }
  d.Line("  End of list.");
  return d.out;
}

Bytes CostTable() {
  Rng r(0xC057ull);
  Doc d;
  d.Line("; USA-EAST.COS  Call cost table for Quarnel 1063");
  d.Line(";");
  d.Line("; Costs are in cents: the first minute, then each further minute,");
  d.Line("; for the three periods below. The longest matching prefix wins.");
  d.Line("; These are sample figures for the demonstration release: put in your");
  d.Line("; own carrier's rates before you rely on the cost limits of your events.");
  d.Line(";");
  d.Line("TARIFF   \"USA East sample\"");
  d.Line("CURRENCY cents");
  d.Line("UNIT     60");
  d.Line("PERIOD   DAY     Mon-Fri 08:00 16:59");
  d.Line("PERIOD   EVENING Mon-Fri 17:00 22:59");
  d.Line("PERIOD   NIGHT   ALL     23:00 07:59");
  d.Line("PERIOD   NIGHT   Sat,Sun 08:00 22:59");
  d.Line("LOCAL    1-201-555  0 0 0  0 0 0");
  d.Line(";");
  d.Line(";prefix        day first/next  evening first/next  night first/next");
  for (int area = 201; area <= 989; area++) {
    if (area % 100 == 0 || area % 100 == 11 || r.Chance(35)) continue;
    int band = 1 + (area * 7 + area / 10) % 6;
    int exchanges = r.Chance(25) ? r.Range(2, 5) : 1;
    for (int e = 0; e < exchanges; e++) {
      std::string prefix = "1-" + Dec(area);
      if (exchanges > 1) prefix += "-" + Dec(2 + e * 2);
      int day1 = 18 + band * 4 + r.Range(0, 5);
      int day = day1 - r.Range(2, 6);
      int eve1 = day1 * 2 / 3 + r.Range(-1, 1), eve = day * 2 / 3 - r.Range(0, 2);
      int nig1 = day1 / 2 + r.Range(-1, 2), nig = day / 2 - r.Range(0, 2);
      std::string line = PadR(prefix, 16) + PadL(Dec(day1), 4) + PadL(Dec(day), 4) + "    " +
                         PadL(Dec(eve1), 8) + PadL(Dec(eve), 4) + "    " + PadL(Dec(nig1), 8) +
                         PadL(Dec(nig), 4);
      if (e == 0) line += "   ; band " + Dec(band);
      d.Line(line);
    }
  }
  d.Line(PadR("1", 16) + "  44  40          30  27          22  20   ; any other number");
  d.Line("; end of table");
  return d.out;
}

// clang-format off
const Region Regions[] = {
    {"USA", "North America", "US$", 45, 160, 20, 8, 4,
     {"Orvandel", "Order Desk QN", "1063 Harrow Lane, Suite 25", "Pelworth, NH 03299", "USA"},
     "cheque or money order in US dollars drawn on a US bank, or credit card", ""},
    {"EUR", "Europe", "ECU ", 42, 150, 19, 7, 5,
     {"Orvandel Europe", "Bestellungen / Orders QN", "Pelwerthstraat 92", "NL-9163 Ostbroek",
      "The Netherlands"},
     "Eurocheque, bank transfer to the account below, or credit card",
     "Account 1063.25.392 of Orvandel Europe at the Ostbroek Savings Bank; please put your system "
     "name in the transfer's reference so that we can match it to this form."},
    {"AUS", "Australia and New Zealand", "A$", 59, 210, 26, 10, 6,
     {"Orvandel Pacific", "Orders QN", "PO Box 1063", "Pelworth North  NSW 2799", "Australia"},
     "cheque in Australian dollars, bankcard, or credit card", ""},
};
// clang-format on

std::string Money(const Region& g, int v) { return std::string(g.currency) + Dec(v) + ".00"; }

Bytes OrderForm(const Region& g) {
  Doc d;
  d.Line("=============================================================================");
  d.Centre(std::string("QUARNEL 1063 ORDER FORM - ") + g.title, 77);
  d.Line("=============================================================================");
  d.Line();
  d.Line("  Send this form to:");
  d.Line();
  for (const char* line : g.address) d.Line("        " + std::string(line));
  d.Line();
  d.Para(
      "Quarnel is shareware: you may try it for thirty days before you pay for it. If you go on "
      "using it after that, please register. Registered users get a personal key that removes "
      "the evaluation notice, the printed manual, and notice of every new release by "
      "mail.",
      2, 77);
  d.Line();
  d.Line("  ---------------------------------------------------------------------------");
  d.Line("  " + PadR("Item", 42) + PadL("Each", 11) + "    Qty" + PadL("Amount", 16));
  d.Line("  ---------------------------------------------------------------------------");
  auto item = [&](const std::string& what, const std::string& price, const char* qty) {
    d.Line("  " + PadR(what, 42) + PadL(price, 11) + qty + "___________");
  };
  item("Quarnel registration, one system", Money(g, g.reg), "    ____    ");
  item("Quarnel site licence, up to 10 systems", Money(g, g.site), "    ____    ");
  item("Upgrade from an earlier registration", Money(g, g.upgrade), "    ____    ");
  item("Latest release on disk (5.25\" or 3.5\")", Money(g, g.disk), "    ____    ");
  item("Printed manual", "included", "            ");
  item("Postage and handling", Money(g, g.post), "            ");
  d.Line("                                                                 ___________");
  d.Line("  TOTAL                                                          ___________");
  d.Line();
  d.Line("  Disk wanted:  [ ] 5.25\" 360K  [ ] 5.25\" 1.2M  [ ] 3.5\" 720K  [ ] 3.5\" 1.44M");
  d.Line();
  d.Line("  Name    ______________________________________________________________");
  d.Line("  Company ______________________________________________________________");
  d.Line("  Address ______________________________________________________________");
  d.Line("          ______________________________________________________________");
  d.Line("          ______________________________________________________________");
  d.Line("  Phone   ________________________  Network address  ___________________");
  d.Line("  System name as Quarnel shows it  _____________________________________");
  d.Line();
  d.Para(std::string("Payment: ") + g.pay_by + ".", 2, 77);
  if (*g.bank) d.Para(g.bank, 2, 77);
  d.Line();
  d.Line("  Card: [ ] Visa  [ ] MasterCard      Number _____________________________");
  d.Line("  Expires ______   Name on card ______________________  Signature _________");
  d.Line();
  d.Para("Where did you get your copy of Quarnel? __________________________________", 2, 77);
  d.Line();
  d.Para(
      "Your key is made from the system name exactly as you write it above, so please print "
      "clearly. Orders with a network address are answered by netmail within a week of arrival; "
      "others by mail. Prices are valid until 31 December 1992.",
      2, 77);
  d.Line();
  d.Line("  Thank you for supporting Quarnel.");
  d.out += '\x1A';  // the end-of-file mark DOS editors leave
  return d.out;
}

Bytes NetworkList() {
  Rng r(0x066066ull);
  Doc d;
  d.Line(";Q Quarnel network list for Friday, 6 March 1992 -- day number 066");
  d.Line(";Q");
  d.Line(";Q Compile it with QNUTIL COMPILE QNNET.066 before Quarnel can dial from it.");
  d.Line(";Q Fields: kind,number,system,place,operator,phone,speed,flags");
  d.Line(";Q Kinds: Area (a group of nets), Net (its host), Hub, Hold, Down, or empty");
  d.Line(";Q for an ordinary system. Spaces in names are written as underscores.");
  d.Line(";Q");
  static const char* const speeds[] = {"2400", "2400", "2400", "9600", "1200", "14400", "9600"};
  static const char* const flags[] = {"CM",  "XA",  "XW",   "V32", "V42",
                                      "MNP", "HST", "V32B", "LO",  "QR"};
  const int areas = 6;
  for (int a = 1; a <= areas; a++) {
    int area_code = 200 + r.Range(1, 99) * 3 + a;
    std::string region = PlaceName(r);
    d.Line(";");
    d.Line(";A Area " + Dec(a) + ": " + region + " and around");
    int gatePhone = 1000 + r.Range(0, 8999);
    std::string gateHost = PersonName(r);
    d.Line("Area," + Dec(a) + "," + Underscored(region + " Area Gate") + "," + region + "," +
           Underscored(gateHost) + ",1-" + Dec(area_code) + "-555-" + Dec(gatePhone) +
           ",9600,CM,XA,V32");
    int nets = r.Range(7, 11);
    for (int n = 0; n < nets; n++) {
      int net = a * 100 + n * 7 + r.Range(0, 6);
      std::string town = PlaceName(r);
      int code = area_code + r.Range(0, 30);
      int netPhone = 1000 + r.Range(0, 8999);
      std::string netHost = PersonName(r);
      d.Line("Net," + Dec(net) + "," + Underscored(town + " Net") + "," + town + "," +
             Underscored(netHost) + ",1-" + Dec(code) + "-555-" + Dec(netPhone) + ",9600,CM,XA");
      int nodes = r.Range(45, 120);
      int number = 1;
      for (int k = 0; k < nodes; k++) {
        number += r.Chance(80) ? 1 : r.Range(2, 9);
        std::string kind = r.Chance(6) ? "Hub" : r.Chance(4) ? "Hold" : r.Chance(3) ? "Down" : "";
        std::string place = r.Chance(60) ? town : PlaceName(r);
        std::string speed = r.Pick(speeds);
        int phone = 1000 + r.Range(0, 8999);
        int exchange = 200 + r.Range(0, 799);
        std::string sysop = PersonName(r);
        std::string kindOfSystem = r.Chance(50) ? " BBS" : r.Chance(50) ? " Point" : " Mail";
        std::string system = PlaceName(r) + kindOfSystem;
        std::string line = kind + "," + Dec(number) + "," + Underscored(system) + "," + place +
                           "," + Underscored(sysop) + ",1-" + Dec(code) + "-" + Dec(exchange) +
                           "-" + Dec(phone) + "," + speed;
        unsigned used = 0;  // each flag once, in table order
        int nf = r.Range(0, 3);
        for (int f = 0; f < nf; f++) used |= 1u << r.Skewed(sizeof flags / sizeof *flags);
        for (unsigned f = 0; f < sizeof flags / sizeof *flags; f++)
          if (used & (1u << f)) line += std::string(",") + flags[f];
        d.Line(line);
      }
    }
  }
  d.Line(";");
  d.Line(";Q End of list");
  return d.out;
}

}  // namespace demo
