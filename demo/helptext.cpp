/*
 * Builds the mailer's help text as one byte string from constant tables of paragraphs.
 * HelpSections pairs titles with paragraph arrays and fixes their order; HelpText walks it twice,
 * first for the contents list and then for the sections, counting from 1 both times so that the
 * numbers agree. Paragraphs go into a Doc, either refilled to 76 columns or, when marked with a
 * leading bar, line for line. The keyword list comes last, as a numbered section with no entry in
 * HelpSections. Nothing is kept between calls.
 */
#include "helptext.h"

#include <string>

#include "doc.h"

namespace demo {

namespace {

// A section carries no number: HelpText derives it from the position in HelpSections, so moving an
// entry renumbers the ones after it. Both members point at constants that live as long as the
// program, and neither may be null, since HelpText uses them unchecked.
struct Section {
  // Written twice, in the contents list and as the heading, where its length also sets the length
  // of the underline.
  const char* title;
  const char* const* paras;  // ends with nullptr; a leading '|' keeps a line as it is
};

// Adjacent literals without a comma form one paragraph, so the commas alone mark where paragraphs
// end; dropping one joins two paragraphs without an error. The space at the end of a fragment
// keeps its last word apart from the next fragment. The advice to read sections 1 to 5 relies on
// the order of HelpSections, where those are the introduction, installing, upgrading, the file
// list and the first start. Moving a section into or out of that range means changing the sentence
// too.
const char* const HelpIntro[] = {
    "Quarnel is a mailer: a program that sits by your modem, calls other systems to exchange mail "
    "and files with them, and answers when they call you. It handles one telephone line, which it "
    "watches from the moment you start it until you leave it. Everything it does is driven by "
    "three things you give it: your own network address, a schedule of events that says what may "
    "happen at what time of day, and a set of routing rules that say which mail goes where.",
    "This file explains how to set Quarnel up, how to work with its screens, and what to do when "
    "something goes wrong. Read sections 1 to 5 before you start Quarnel for the first time; the "
    "rest can wait until you need it. QNHELP.TXT is also the text that Quarnel shows when you "
    "press F1, so whatever you find here you can find again on the screen.",
    "Quarnel 1063 is the Pelworth Edition. If you are upgrading from an earlier release, the "
    "installer has kept your configuration: it asked the old program to export it to QUARNEL.AUT, "
    "saved a copy in OLD-CFG.ZIP, and left the marker file QUARNEL.FCN behind. The first time the "
    "new Quarnel starts it sees the marker, reads QUARNEL.AUT back in, and removes the marker. You "
    "do not need to do anything.",
    nullptr};

// The file rows start with a bar because Para would run them together and shrink their column gaps
// to single spaces. There are fourteen of them, the number HelpInstalling gives for the files
// copied, so a row added or removed changes that text as well. The three ORDER-QN rows read as one
// phrase from row to row and have to stay together in this order.
const char* const HelpFiles[] = {
    "The release consists of these files. All of them belong in the same directory, the one you "
    "gave the installer; Quarnel looks for its overlays and tables next to QN.EXE.",
    "|  QN.EXE        the mailer itself",
    "|  QN01.131      overlay: file transfer protocols",
    "|  QN03.131      overlay: the setup screens and the event editor",
    "|  QN04.131      overlay: reports and the log viewer",
    "|  QN05.131      overlay: the message reader and editor",
    "|  QNUTIL.EXE    the utility program (network list, message base, reports)",
    "|  QNNET.066     the network list of day 066, in plain text",
    "|  USA-EAST.COS  a sample call cost table",
    "|  MCFILES.ZIP   sample mailer control files (routing rules, events)",
    "|  MCFILES.LST   the list of files you can request from the support system",
    "|  ORDER-QN.USA  order forms for North America,",
    "|  ORDER-QN.EUR  Europe,",
    "|  ORDER-QN.AUS  and Australia and New Zealand",
    "|  QNHELP.TXT    this text",
    "The overlay files carry the release number 131 as their extension. An overlay from another "
    "release is refused with the message \"Overlay file damaged\"; if you see it, run the "
    "installer again rather than copying single files around.",
    "Quarnel creates further files as it runs: QUARNEL.DSI holds your configuration, QUARNEL.LOG "
    "the session log, QNNODEL.DAT and QNNODEL.IX the compiled network list, and QNQUEUE.DAT and "
    "QNQUEUE.IX the outbound queue. Releases before 1060 kept the network list in NODELIST.AUT; "
    "the installer renames that file to QNNL.AUT, which Quarnel imports once and then ignores.",
    nullptr};

// The paragraphs follow the order in which the reader is told to fill in the screens: Addresses,
// Modem, Paths. The bar in the Modem paragraph is printed as an ordinary character, because
// HelpText looks for the marker at the start of a string and nowhere else.
const char* const HelpFirstStart[] = {
    "Type QN and press Enter in the Quarnel directory. The first time, Quarnel finds no "
    "configuration and opens the setup screens by itself. Work through them in order: Addresses, "
    "Modem, Paths. You can leave Events, Routing and Costs for later; Quarnel starts with a single "
    "event that allows mail at any hour and a single routing rule that holds all mail until you "
    "send it yourself.",
    "On the Addresses screen give your network address in the form area:net/number, your system's "
    "name as other operators should see it, your own name, and your location. If you have been "
    "given more than one address, enter the main one first and the others as aliases; Quarnel "
    "answers to all of them but presents the first one when it calls.",
    "On the Modem screen choose the serial port (COM1 to COM4) and the highest speed at which your "
    "computer talks to the modem. With an error-correcting modem, lock the port speed and let the "
    "modem deal with the line speed; Quarnel then shows the line speed the modem reports in its "
    "CONNECT message. The initialisation string is sent every time Quarnel starts and after every "
    "call. The bar character | stands for a carriage return, and a tilde ~ for a pause of half a "
    "second.",
    "On the Paths screen give the directories for inbound files, outbound mail and the message "
    "base. Quarnel creates them if they do not exist. Keep the inbound directory apart from "
    "everything else: Quarnel writes whatever other systems send into it, and a file that arrives "
    "with the name of one of yours would otherwise replace it.",
    "Press F10 to save and leave the setup. Quarnel initialises the modem, shows the main screen, "
    "and from then on waits for a call or for the next event.",
    nullptr};

// A row of the key table holds two keys side by side in one string, so inserting a key means
// moving the entries of both columns by hand. Other sections repeat some of these assignments in
// their prose, such as F2 and F3 in HelpCalling, F5 in HelpEvents and F7 in HelpMessages; a
// changed key has to be changed there too.
const char* const HelpMainScreen[] = {
    "The main screen has four parts. The top line shows your address, the time, and the event that "
    "is running. The large window in the middle is the activity log: every call, every file and "
    "every error is written there, and the same lines go to QUARNEL.LOG. Below it the queue window "
    "lists the systems that have mail or files waiting, with the way each is to be sent. The "
    "bottom line lists the function keys.",
    "|  F1   this help text           F6   log viewer",
    "|  F2   send a file              F7   message reader",
    "|  F3   poll a system            F8   modem terminal",
    "|  F4   the outbound queue       F9   setup screens",
    "|  F5   the event schedule       F10  leave Quarnel",
    "|  Alt+H  hang up now            Alt+J  shell to DOS",
    "|  Alt+B  blank the screen       Alt+C  clear the log window",
    "While a session is running, only Esc (abort the session), Alt+H and Alt+B do anything: the "
    "other keys wait until the line is free again. A session aborted with Esc is logged as "
    "aborted, and anything that was half received is kept in the inbound directory with the "
    "extension changed to $$$ so that the transfer can resume on the next call.",
    "When you shell to DOS with Alt+J, Quarnel takes the modem off the hook first so that nobody "
    "calls into a system that cannot answer, and puts it back when you type EXIT. Do not start a "
    "second copy of Quarnel from the shell: both would try to use the same port.",
    nullptr};

// No string here starts with a bar, so the whole section is refilled and the line breaks in the
// source have no effect on the output. The default of eight tries is plain text: the RETRIES entry
// of the keyword list gives no number, and nothing in the code ties the two together.
const char* const HelpCalling[] = {
    "Quarnel calls out for three reasons: you asked it to (F3, or F2 with the \"crash\" option), "
    "an event tells it to send the mail that is waiting, or a routing rule says a system is to be "
    "polled at a fixed interval. Before each call it looks up the number in the compiled network "
    "list, applies your dial prefix and suffix, and checks the cost table and the cost limit of "
    "the running event.",
    "A call that fails is tried again later. After a busy line Quarnel waits a minute or two; "
    "after no carrier, longer; after a call that connected but broke off, it waits a quarter of an "
    "hour so that the other side can recover. After the number of tries set on the Modem screen "
    "(eight, unless you change it) Quarnel marks the entry in the queue as undialable and calls it "
    "no more until you reset it on the queue screen with the Ctrl+R key.",
    "When a call comes in, the modem reports RING and Quarnel answers after the number of rings "
    "you set. The two mailers then introduce themselves, compare passwords if you have set one for "
    "that system, and exchange what each has waiting for the other. Files that the caller requests "
    "are sent only if they appear in your request list and the running event allows requests.",
    "The session log line shows, for each file, its name, its size, the time it took and the "
    "effective speed. An effective speed far below the connect speed usually means a noisy line; "
    "it is often worth lowering the speed on the Modem screen rather than letting the protocol "
    "retry every block.",
    nullptr};

// The batch file at the end needs one marked string per line, since refilling would make one
// paragraph of it. IF ERRORLEVEL 40 is true for an exit code of 40 or more, so such an exit runs
// the packer and goes back to :again, while a lower code ends the batch file. The array ends on a
// marked line, the case for which HelpText tests for nullptr before it looks at the next string.
const char* const HelpEvents[] = {
    "The event schedule divides the week into periods, each with its own rules. An event has days, "
    "a start and an end time, a kind, and options. The kinds are:",
    "|  MAIL      send and receive mail; Quarnel dials out for the queue",
    "|  USER      the line is for people: Quarnel dials only when asked to",
    "|  EXTERNAL  Quarnel leaves with the given exit code for a batch file",
    "|  QUIET     Quarnel neither dials nor answers",
    "Options limit what an event allows. NOREQUESTS refuses file requests; MAXREQUESTS n allows at "
    "most n per session; COSTLIMIT n stops dialling once the day's calls have cost n cents; "
    "NOCALLS forbids outgoing calls altogether. Events must not overlap: if two do, the one that "
    "starts later wins, and Quarnel notes the overlap in the log when it loads the schedule.",
    "Edit the schedule with F5, or in a text editor as QUARNEL.EVT. The file EVENTS.MC in "
    "MCFILES.ZIP is a sample with one event of each kind, and the comments in it explain the "
    "syntax.",
    "An EXTERNAL event ends Quarnel with an exit code, which a batch file can test with IF "
    "ERRORLEVEL. A typical use is to run a message packer every night and then start Quarnel "
    "again:",
    "|  :again",
    "|  QN",
    "|  IF ERRORLEVEL 40 GOTO pack",
    "|  GOTO end",
    "|  :pack",
    "|  QNUTIL PACK",
    "|  GOTO again",
    "|  :end",
    nullptr};

const char* const HelpRouting[] = {
    "Routing rules decide how a message reaches its destination. Each rule names a way of sending, "
    "a destination pattern, and optionally the system through which the mail should go. The first "
    "rule that matches a message decides; a message that matches none is held.",
    "|  DIRECT  call the destination itself",
    "|  NORMAL  send it with the next event that allows mail",
    "|  CRASH   call now, whatever the event says (only costs count)",
    "|  HOLD    keep it until the destination calls you",
    "A pattern is an address in which any part may be an asterisk: 2:411/* matches every system of "
    "net 411, 2:* every system of area 2. Rules are read from QUARNEL.RTE; ROUTE.MC in MCFILES.ZIP "
    "is a sample. A POLL line makes Quarnel call a system at a fixed interval even when nothing is "
    "waiting, which is how you pick up mail from a hub that holds it for you.",
    nullptr};

// The date given for QNNET.066 holds for a leap year such as 1992, the release year named in
// HelpInstalling: January and February have 31 + 29 = 60 days, so day 66 is 6 March. In a common
// year it would be 7 March. If the list in the release changes, its extension appears here twice,
// in the explanation and in the sample command, and once more in HelpFiles.
const char* const HelpNetList[] = {
    "The network list says, for every system of the network, its number, name, place, operator, "
    "phone number, speed and abilities. It comes as a plain text file whose extension is the day "
    "of the year on which it was published: QNNET.066 is the list of 6 March. Quarnel cannot dial "
    "from the text itself; QNUTIL turns it into the compiled index that Quarnel reads:",
    "|  QNUTIL COMPILE QNNET.066",
    "The compiled list is written to QNNODEL.DAT and QNNODEL.IX, replacing the old ones. Compiling "
    "takes under a minute on most machines. When a new list arrives, compile it and delete the old "
    "text; Quarnel warns at start-up when the compiled list is older than the newest text list it "
    "finds.",
    "Each line of the text list has the form kind,number,system,place,operator,phone,speed,flags. "
    "Lines starting with a semicolon are comments. The kind is Area or Net for the systems that "
    "lead a group, Hub for a system that collects mail for part of a net, Hold or Down for systems "
    "that are not to be called, and empty for everybody else. The flags tell Quarnel what a modem "
    "can do; CM means the system accepts calls at any time.",
    "You can add private entries in a file QNNET.PVT in the same format. QNUTIL compiles it along "
    "with the list, and its entries win where both name the same address.",
    nullptr};

// One sentence runs across three strings: it leads up to the command, the command stands on a
// marked line of its own, and the last string goes on in lower case. The command is kept apart so
// that refilling cannot break it at a space. The strings have to stay next to each other in this
// order to make sense.
const char* const HelpCosts[] = {
    "Quarnel counts what each call costs if you give it a cost table. USA-EAST.COS is a sample for "
    "an east-coast carrier in the USA; its figures are illustrations only. A cost table lists "
    "phone number prefixes with six prices: the first and each further minute in the day, evening "
    "and night periods. The periods are defined at the top of the table. The longest prefix that "
    "matches a number decides its price, and a line with the prefix 1 alone catches every number "
    "nothing else matches.",
    "The cost of every call appears in the log, and QNUTIL REPORT adds them up per system, per day "
    "and per month. The COSTLIMIT option of an event uses the same figures, so a table that is "
    "wrong can stop Quarnel from calling when it should, or let it call when it should not. Check "
    "a new table with:",
    "|  QNUTIL COSTS 1-555-0100",
    "which prints the price that the table gives for that number in each period.", nullptr};

// The MAGIC line sits between the two halves of its sentence in the same way. Its doubled
// backslashes are C++ escapes; the reader sees C:\QN\MCFILES.LST.
const char* const HelpRequests[] = {
    "Other systems can ask yours for files by name; this is a file request. Quarnel answers "
    "requests from the request list, a text file QUARNEL.REQ in which each line names a directory "
    "or a single file that may be sent. Names are matched without regard to case, and wildcards "
    "are allowed. A request for a file that is not in the list is refused and logged.",
    "Magic names are request names that stand for something else: a line such as",
    "|  MAGIC FILES C:\\QN\\MCFILES.LST",
    "sends MCFILES.LST to anyone who requests FILES. Keep your list of files up to date if you "
    "offer it: callers who request a file that is no longer there pay for a call that brings them "
    "nothing.",
    "To request files from another system, press F2 and choose Request, give the address and the "
    "file names, and decide whether to call now or with the next mail event. MCFILES.LST lists "
    "what the Orvandel support system offers.",
    nullptr};

// The command table is the reference for names that other sections use in passing: COMPILE in
// HelpNetList, HelpUpgrading and HelpTrouble, PACK in HelpEvents, PURGE in HelpLog, REPORT in
// HelpCosts and HelpLog, and COSTS in HelpCosts. Renaming a command here leaves those mentions
// behind. The descriptions line up through spaces typed into the strings, so a longer command name
// means shifting the other rows.
const char* const HelpQnutil[] = {
    "QNUTIL does the work that does not need the modem. Run it from the Quarnel directory while "
    "Quarnel is not running, or from an EXTERNAL event.",
    "|  QNUTIL COMPILE [list]  compile the network list (default: the newest)",
    "|  QNUTIL PACK            remove deleted messages from the message base",
    "|  QNUTIL PURGE days      delete received files older than that many days",
    "|  QNUTIL REPORT [month]  call and cost report from QUARNEL.LOG",
    "|  QNUTIL COSTS number    price of a number in each period of the cost table",
    "|  QNUTIL CHECK           check that every program file is there",
    "QNUTIL writes its report to the screen; add >REPORT.TXT to the command line to keep it in a "
    "file. Its exit code is 0 when all went well and 1 when it could not do what was asked, so "
    "batch files can test it.",
    "QN itself takes a few commands too. QN EXPORT file writes the whole configuration as text, QN "
    "IMPORT file reads it back; the installer uses the first when it upgrades an older release. QN "
    "TERMINAL starts with the modem terminal instead of the main screen.",
    nullptr};

// The symptom opens its paragraph as a short sentence instead of a heading, because a section has
// no level below its title. Symptom and remedy share one string, which keeps a blank line from
// falling between them. The overlay extension and the TIMEOUT keyword are copies of what HelpFiles
// and the keyword list say, and change together with them.
const char* const HelpTrouble[] = {
    "Modem does not respond. Quarnel sent the initialisation string and got no OK back. Check that "
    "the modem is switched on and connected to the port you chose, that no other program (a mouse "
    "driver, for instance) uses that port, and that the speed on the Modem screen is one the modem "
    "accepts.",
    "No dial tone. The modem is not connected to the telephone line, or the line is in use. A "
    "modem on a line that is shared with a telephone needs an event schedule that keeps Quarnel "
    "quiet while people use the phone.",
    "Sessions fail right after CONNECT. The other system did not answer Quarnel's greeting in "
    "time. Raise the TIMEOUT value on the Modem screen, and make sure that error correction is "
    "switched on in the modem's initialisation string if both modems support it.",
    "Files arrive with the extension $$$. A transfer was broken off. Quarnel keeps the partial "
    "file and resumes it when the same file is sent again; you may delete such files once the "
    "complete one has arrived.",
    "Network list index not found, or older than the list. Run QNUTIL COMPILE. Until you do, "
    "Quarnel can answer calls but cannot dial anyone it finds only in the list.",
    "Overlay file missing or damaged. One of the QN*.131 files is not in the Quarnel directory, or "
    "is from another release. Run the installer of this release again; it replaces all program "
    "files and keeps your configuration.",
    "Runtime error. Quarnel stopped because of a fault it did not expect. Note the two numbers it "
    "shows, and the last lines of QUARNEL.LOG, and send them to the address on the order form; a "
    "report with the exact message is worth ten that say \"it crashed\".",
    nullptr};

// The three form names have to match the ORDER-QN rows in HelpFiles, as the reader is sent to look
// for those files. The integrity test mentioned at the end is the one HelpInstalling describes.
const char* const HelpOrdering[] = {
    "Quarnel is shareware. You may use it for thirty days to see whether it suits you. After that, "
    "register it or stop using it. The order forms ORDER-QN.USA, ORDER-QN.EUR and ORDER-QN.AUS "
    "hold the prices and addresses for each region; print the one for your region, fill it in, and "
    "send it with your payment.",
    "Registration gives you a key made from your system name. Enter it on the Addresses screen of "
    "the setup, and the evaluation notice at start-up goes away. The key fits every later release, "
    "so you register once. Upgrades are free to download; the disk and the printed manual cost "
    "only what the order form says.",
    "You may pass the unmodified release ZIP file on to others, as long as no fee beyond the cost "
    "of copying is asked for it. Please keep the files together and unchanged: the installer "
    "checks the ZIP file, and a release that fails its integrity test should not be passed on.",
    nullptr};

// Although it stands late in the source, this is section 2, because the place in HelpSections
// counts and not the place of the array. The fourteen files are the marked rows of HelpFiles. The
// release names and the date are typed into the text, not taken from shared constants, so a new
// release means editing them here and wherever else they occur, such as the version in HelpIntro
// and in the title lines of HelpText.
const char* const HelpInstalling[] = {
    "The release comes as one file, QN-1063Z.ZIP, which holds the installer QN-1063Z.EXE. Unpack "
    "the ZIP file into an empty directory, keep the ZIP file itself there as well, and run "
    "QN-1063Z.EXE without parameters. The installer needs a screen of 80 columns by 25 lines and "
    "about one and a half megabytes of free disk space on the drive you install to.",
    "After the title screen it shows the terms of use; type AGREE to accept them, or press Esc to "
    "leave without installing anything. The next screen asks for the directory that holds "
    "QN-1063Z.ZIP. Press F10 there and the installer tests the ZIP file against the check record "
    "that Orvandel puts at its end, so you know that the copy you have is the one that was "
    "released. A release that fails the test can still be installed, but please do not pass it on. "
    "Press Esc on this screen to skip the test.",
    "Then give the directory to install into, and press F10. The installer creates the directory "
    "if it does not exist (one level at a time: the directory above it must exist already), copies "
    "the fourteen files of the release into it while a bar shows the progress, and types QN for "
    "you so that Quarnel starts as soon as the installer ends. The two directories you chose are "
    "remembered in QUARNEL.INS, both where you started the installer and in the Quarnel directory, "
    "and offered again the next time.",
    "All installed files carry the date of the release, 25 March 1992, 1:01 in the morning, so "
    "that you can tell them from files of any other release at a glance in a directory listing.",
    nullptr};

// The steps are told in the order in which they happen, and the order carries the meaning: the old
// program has to export its configuration before its files are deleted, and the marker is left for
// the new program to find. HelpIntro gives a short account of the same steps with the same file
// names, QUARNEL.AUT, OLD-CFG.ZIP and QUARNEL.FCN, so the two have to agree.
const char* const HelpUpgrading[] = {
    "Install a new release into the directory of the old one. The installer recognises an upgrade "
    "by the QN.EXE it finds there. Before it copies anything it runs the old QN with the command "
    "EXPORT, which writes your configuration to QUARNEL.AUT, and then packs QUARNEL.AUT and the "
    "other *.AUT and *.DSI files into OLD-CFG.ZIP with PKZIP, if PKZIP is on your path. Then it "
    "deletes the old program files, copies in the new ones, and leaves the empty file QUARNEL.FCN "
    "as a sign for the new Quarnel to import QUARNEL.AUT when it first starts.",
    "The installer also removes files that this release no longer uses: the old database files "
    "DATABASE.DAT and DATABASE.IX, the compiled network list QNNODEL.DAT and QNNODEL.IX (run "
    "QNUTIL COMPILE again after the upgrade), and the outbound queue index QNQUEUE.DAT and "
    "QNQUEUE.IX, which Quarnel rebuilds from the outbound directory. Your messages, your inbound "
    "files and your logs are not touched.",
    "If something goes wrong with the new release, OLD-CFG.ZIP holds the configuration as it was. "
    "Unpack it into the Quarnel directory and run QN IMPORT QUARNEL.AUT to go back to it.",
    nullptr};

// Key names such as Ctrl+Z and Alt+R are written without spaces, and Para breaks lines at spaces
// alone, so a key name stays on one line wherever the paragraph wraps.
const char* const HelpMessages[] = {
    "F7 opens the message reader. The left column lists the message areas with the number of new "
    "messages in each; Enter opens an area, and the arrow keys move through its messages. Netmail, "
    "the mail addressed to you or written by you to a single system, is always the first area.",
    "To write a message press Ins in the reader. Give the name of the person, the address of the "
    "system, and a subject; the editor then takes the text. Ctrl+Z or F10 saves the message and "
    "puts it in the outbound queue, where the routing rules decide how it travels. Esc leaves the "
    "editor and asks whether the message is to be thrown away.",
    "The editor wraps lines as you type and keeps paragraphs together when you insert words. Alt+R "
    "quotes the message you are answering, with the initials of its writer before each line; "
    "delete the parts you are not answering, since every line you keep is a line someone pays to "
    "receive.",
    "Attach a file to a message with Alt+A: the file travels with the message to the same "
    "destination and is deleted from your outbound directory once it has been sent, unless you "
    "mark it to be kept.",
    nullptr};

// There are two groups of marked lines here, the marks and the sample log. The paragraph between
// them ends the first group, so a blank line follows both. The first character after the indent is
// the mark itself, and the sample lines use the marks as the list defines them: # for the call, +
// for the start and end of the session, : for the file. A changed mark has to be changed in both
// groups.
const char* const HelpLog[] = {
    "QUARNEL.LOG gets one line for everything Quarnel does. Each line starts with a mark, the date "
    "and the time; the mark tells you at a glance what kind of line it is:",
    "|  +  a session began or ended, or an event changed",
    "|  :  a file was sent or received",
    "|  #  a call was made or answered",
    "|  !  something went wrong",
    "|  -  anything else worth knowing",
    "A short extract:",
    "|  # 25 Mar 03:00:12 Dialling 2:411/0 (1-555-0143)",
    "|  # 25 Mar 03:00:41 Connected at 2400 bps",
    "|  + 25 Mar 03:00:44 Session with Ostbroek Gate, Ann Pelwick",
    "|  : 25 Mar 03:01:52 Received QN-1063Z.ZIP, 812,331 bytes, 221 cps",
    "|  + 25 Mar 03:02:05 Session ended normally, cost 56",
    "QNUTIL REPORT reads the log to make its reports. The log grows without end; QNUTIL PURGE "
    "shortens it to the lines of the last sixty days along with the files it purges.",
    nullptr};

// MONO and SCREENBLANK are keywords from the list at the end of the text and must keep the
// spelling used there. The value 0 as the way to switch the blanker off is told here and not in
// the keyword list, which speaks of minutes alone.
const char* const HelpScreen[] = {
    "Quarnel finds out at start-up whether it runs on a colour or a monochrome display, and uses "
    "the matching colour set. On a monochrome display, or on a laptop whose screen shows colours "
    "as shades that are hard to tell apart, put MONO in the configuration to get the monochrome "
    "set anyway.",
    "The screen blanker switches the screen off after the number of minutes given by SCREENBLANK, "
    "without a key pressed. A call still shows the session window, so you can see what happens; "
    "any key brings the screen back. Set SCREENBLANK to 0 to switch the blanker off.",
    "The colours of each part of the screen can be changed on the Screen page of the setup. The "
    "changes show at once, so you can try them; Esc on that page puts back the colours it started "
    "with.",
    nullptr};

// Question and answer are one string on purpose: two strings would be printed as two paragraphs
// with a blank line between them. The answers lean on terms from earlier sections, the event kinds
// USER and EXTERNAL and the routing words NORMAL, DIRECT and CRASH.
const char* const HelpQuestions[] = {
    "Can Quarnel share the line with a bulletin board program? Yes. Give the board the hours of a "
    "USER event, and let an EXTERNAL event end Quarnel when a caller presses Esc twice at the "
    "greeting: Quarnel leaves with the exit code you gave the event, and your batch file starts "
    "the board.",
    "Can I run Quarnel under a multitasker? Yes, as long as it has its own serial port and enough "
    "time given to it. Sessions break off when the mailer gets too little of the processor to "
    "answer in time; if the log shows many aborted sessions, give Quarnel a larger share.",
    "Why does Quarnel not call at once when I write a message? Because the routing rules say "
    "NORMAL for that destination, so the message waits for the next mail event. Change the rule to "
    "DIRECT or CRASH, or send it with F3 and the crash option.",
    "Where do received files go? Into the inbound directory given on the Paths screen. Files whose "
    "name is already taken there get a digit as the last character of their extension, so nothing "
    "already there is replaced.",
    "How do I move Quarnel to another directory? Copy the whole directory, then run the setup and "
    "correct the paths on the Paths screen. The configuration keeps full paths, so the new copy "
    "would otherwise go on writing into the old directories.",
    nullptr};

// clang-format off
const Section HelpSections[] = {
    {"About Quarnel", HelpIntro},
    {"Installing Quarnel", HelpInstalling},
    {"Upgrading from an earlier release", HelpUpgrading},
    {"The files of the release", HelpFiles},
    {"Starting Quarnel for the first time", HelpFirstStart},
    {"The main screen and its keys", HelpMainScreen},
    {"Calling and answering", HelpCalling},
    {"The event schedule", HelpEvents},
    {"Routing mail", HelpRouting},
    {"Messages", HelpMessages},
    {"The network list", HelpNetList},
    {"Call costs", HelpCosts},
    {"File requests", HelpRequests},
    {"QNUTIL and the commands of QN", HelpQnutil},
    {"The log file", HelpLog},
    {"Screen and colours", HelpScreen},
    {"Questions often asked", HelpQuestions},
    {"When something goes wrong", HelpTrouble},
    {"Registering Quarnel", HelpOrdering},
};
// clang-format on

// The configuration keywords with one line each: the reference part of the
// help text.
// clang-format off
const char* const KeywordHelp[][2] = {
    {"ADDRESS", "your main network address, area:net/number"},
    {"ALIAS", "a further address Quarnel answers to; up to eight"},
    {"SYSTEM", "your system's name as other operators see it"},
    {"OPERATOR", "your own name"},
    {"LOCATION", "the place your system is in"},
    {"PORT", "the serial port, 1 to 4"},
    {"SPEED", "the port speed, 300 to 38400"},
    {"LOCKED", "keep the port at SPEED whatever the connect speed"},
    {"INIT", "the modem initialisation string"},
    {"DIALPREFIX", "sent before every number, usually ATDT"},
    {"DIALSUFFIX", "sent after every number, usually |"},
    {"HANGUP", "the string that hangs the modem up"},
    {"ANSWER", "the string that answers a call, usually ATA|"},
    {"RINGS", "how many rings before Quarnel answers"},
    {"INBOUND", "the directory for received files"},
    {"OUTBOUND", "the directory for the outbound queue"},
    {"NETLIST", "where the network list and its index are"},
    {"COSTS", "the cost table file"},
    {"TIMEOUT", "seconds to wait for the other mailer's greeting"},
    {"RETRIES", "calls to try before an entry is marked undialable"},
    {"COLOURS", "the screen colours, as eight pairs of numbers"},
    {"MONO", "use the monochrome colour set"},
    {"SCREENBLANK", "minutes without a key before the screen is blanked"},
    {"SNOOP", "show the modem's dialogue in the log window"},
    {"LOG", "the log file, or NONE"},
};
// clang-format on

}  // namespace

// Returns the finished text with CR LF after the last line as well. The text is built afresh on
// each call from constants, so two calls give the same bytes. Doc can do no more than append,
// which is why the contents list has to be written from the table before the sections it
// announces.
Bytes HelpText() {
  Doc d;
  d.Line("============================================================================");
  // Centre pads on the left and rounds down: this title has 33 characters, so (76 - 33) / 2 gives
  // 21 spaces. Its double spaces survive because Centre does not refill the text as Para does.
  d.Centre("QUARNEL 1063  -  Pelworth Edition");
  d.Centre("The single-line mailer");
  d.Centre("Help and reference");
  d.Line("============================================================================");
  d.Line();
  d.Line("  Contents");
  d.Line();
  // Counts the entries while they are written and is left one past the last of them, which makes
  // it the number of the keyword section.
  int n = 1;
  // Numbers are padded to two places so that the titles line up: the first entry has five spaces
  // before its 1, the tenth has four before its 10. From 100 sections on the column would shift,
  // as PadL does not cut.
  for (const Section& s : HelpSections) d.Line("    " + PadL(Dec(n++), 2) + ". " + s.title);
  // The 19 entries of HelpSections leave n at 20. This line is written by hand because the keyword
  // section is not in the table; its title has to match the heading further down.
  d.Line("    " + PadL(Dec(n), 2) + ". Configuration keywords");
  d.Line();
  // Counting starts again so that the headings get the numbers the contents list has just given
  // them. Leaving this out would number the first section 20.
  n = 1;
  for (const Section& s : HelpSections) {
    // The paragraph before has already written a blank line after itself, so this one makes the
    // gap between sections two lines. Before the first section, the blank line that closes the
    // contents list does the same.
    d.Line();
    // Kept in a variable because the underline needs its length, number included: "1. About
    // Quarnel" has 16 characters and gets 16 hyphens.
    std::string head = Dec(n++) + ". " + s.title;
    d.Line(head);
    d.Line(std::string(head.size(), '-'));
    d.Line();
    // Stops at the nullptr that ends the array; an array without one would be read past its end.
    for (const char* const* p = s.paras; *p; ++p) {
      // Looks at the first character of the string. An empty string has its terminating zero there
      // and takes the other branch, where Para writes nothing and one blank line remains.
      if (**p == '|') {
        // The + 1 skips the marker, and two spaces take its place. A row that starts with a bar
        // and two spaces thus comes out indented by four, one column longer than its string.
        // Nothing wraps it, so its width is up to the table.
        d.Line("  " + std::string(*p + 1));
        // Marked lines follow one another without a gap, and the blank line comes after the last
        // of a group. The null test has to come first: in HelpEvents the last marked line is
        // followed by nullptr, and reading its first character would go through a null pointer.
        if (!p[1] || *p[1] != '|') d.Line();
      } else {
        // The width is passed because Para would otherwise fill to 72 columns; 76 matches the
        // width Centre uses for the title lines.
        d.Para(*p, 0, 76);
        // Para ends its last line but adds no gap, so the space between paragraphs comes from
        // here.
        d.Line();
      }
    }
  }
  // Makes the same two-line gap as between the other sections.
  d.Line();
  // Here n is 20 again, after the second pass over the table, and so agrees with the last line of
  // the contents list. The heading is built by hand in the same form as the others.
  std::string head = Dec(n) + ". Configuration keywords";
  d.Line(head);
  d.Line(std::string(head.size(), '-'));
  d.Line();
  // Called directly, so the text needs no entry in a paragraph array, and the blank line after it
  // has to be written separately.
  d.Para(
      "QN EXPORT writes the configuration as lines of a keyword and a value; QN IMPORT reads "
      "such a file. The keywords are:",
      0, 76);
  d.Line();
  // The longest keyword, SCREENBLANK, has 11 letters, so padding to 13 leaves at least two spaces
  // before the description, which starts in column 16. PadR does not cut, so a keyword of 13
  // letters or more would touch its description. A bar in a description, as in DIALSUFFIX, is
  // printed as it is, because this loop does not look for the marker. The entries appear in table
  // order, grouped by subject and not by alphabet.
  for (const auto& k : KeywordHelp) d.Line("  " + PadR(k[0], 13) + k[1]);
  d.Line();
  d.Para(
      "Lines of an imported file that Quarnel does not know are skipped and listed in the log, "
      "so an export from a newer release can be read by an older one.",
      0, 76);
  d.Line();
  d.Line("End of QNHELP.TXT");
  return d.out;
}

}  // namespace demo
