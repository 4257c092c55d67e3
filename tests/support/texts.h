// The program's own texts as the tests expect them (CP866), and handy key scripts.
//
// They are written out here rather than taken from the program, so a test built on them fails
// when a text changes.
#pragma once

#include <iconv.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/graphics.h"
#include "storage/storage.h"
#include "text/cp866.h"

namespace e2e {

inline const std::string START = "\nстворити нову БД[1]\n  вiдкрити БД[2]\n  "_866;
inline const std::string NEWNAME = "\nвведiть назву новоi БД "_866;
inline const std::string OLDNAME = "\nвведiть назву  БД "_866;
inline const std::string NOT_NUMBER = "\nпотрiбно ввести число "_866;
inline const std::string DAMAGED = "\nБД пошкоджена "_866;

// The count and number prompts of adding, editing and deleting.
inline const std::string ADD_COUNT = "введiть кiлькiсть нових структур  "_866;
inline const std::string EDIT_COUNT = "\nвведiть к-сть структур якi потрiбно вiдредагувати"_866;
inline const std::string EDIT_NUMBER = "\nвведiть № структур якi потрiбно вiдредагувати"_866;
inline const std::string DELETE_COUNT = "\nвведiть к-сть структур якi потрiбно знищити "_866;
inline const std::string DELETE_NUMBER = "\nвведiть № структур якi потрiбно знищити "_866;
inline const std::string NOT_MORE_50 = "\nне бiльше 50 структур "_866;

// ---- a record's fields ---------------------------------------------------------------------
// The speed points as the prompts and the listing print them ("%4.2f" of vc).
inline constexpr std::array<const char*, NSPEEDS> SPEED_POINTS = {
    "1.25", "1.60", "2.00", "2.50", "3.20", "4.00", "5.00", "6.00", "8.00", "10.00"};

// The entry prompt of each field in entry order (typ, d, v[0] .. v[9], kl, pot, t1, t2, g1,
// g2, mas, post), as adding and selection print them. The blanks differ from field to field.
// Each is a string of its own: clang 14 crashes on "..."_866 written inside the lambda below.
inline const std::string TYP_PROMPT = "\n\nвведiть тип "_866;
inline const std::string D_PROMPT = "введiть дiаметер "_866;
// Then the speed point and a blank.
inline const std::string SPEED_PROMPT = "введiть верхню межу швидкостi при v="_866;
inline const std::string KL_PROMPT = "введiть клас точностi"_866;
inline const std::string POT_PROMPT = "введiть потужнiсть"_866;
inline const std::string T1_PROMPT = "введiть температуру 1 "_866;
inline const std::string T2_PROMPT = "введiть температуру 2 "_866;
inline const std::string G1_PROMPT = "введiть габаритний дiаметер "_866;
inline const std::string G2_PROMPT = "введiть довжину "_866;
inline const std::string MAS_PROMPT = "введiть масу "_866;
inline const std::string POST_PROMPT = "введiть поставщика  "_866;
inline const std::vector<std::string> ENTRY_PROMPTS = [] {
    std::vector<std::string> p = {TYP_PROMPT, D_PROMPT};
    for (const char* v : SPEED_POINTS) p.push_back(SPEED_PROMPT + v + " ");
    for (const auto* t : {&KL_PROMPT, &POT_PROMPT, &T1_PROMPT, &T2_PROMPT, &G1_PROMPT, &G2_PROMPT,
                          &MAS_PROMPT, &POST_PROMPT})
        p.push_back(*t);
    return p;
}();

// Every entry prompt of one record, as adding prints them for each new record.
inline const std::string ENTRY = [] {
    std::string s;
    for (const std::string& p : ENTRY_PROMPTS) s += p;
    return s;
}();

// The edit prompts, each showing a value between its two pieces (a speed point, "  (" and the
// value after SPEED_EDIT), and the display lines likewise, field by field in entry order.
inline const std::string TYP_EDIT = "\n\nвведiть тип ("_866, TYP_EDIT_END = ")  ";
inline const std::string D_EDIT = "введiть дiаметер ("_866;
inline const std::string SPEED_EDIT = "введiть верхню межу швидкостi при v="_866;
inline const std::string KL_EDIT = "введiть клас точностi ("_866;
inline const std::string POT_EDIT = "введiть потужнiсть ("_866;
inline const std::string T1_EDIT = "введiть температуру 1 ("_866;
inline const std::string T2_EDIT = "введiть температуру 2 ("_866;  // ")" ends it, no blank
inline const std::string G1_EDIT = "введiть габаритний дiаметер ("_866;
inline const std::string G2_EDIT = "введiть довжину ("_866;
inline const std::string MAS_EDIT = "введiть масу ("_866;
inline const std::string POST_EDIT = "введiть поставщика ("_866;

inline const std::string RECORD_LINE = " \n\xfc ";  // then n; № is the CP866 byte 0xFC
inline const std::string TYP_SHOWN = " \nтип "_866;
inline const std::string D_SHOWN = " \nдiаметер "_866;  // then the value and a blank
inline const std::string SPEED_SHOWN = " \nверхня межа швидкостi при v="_866;  // point, "  ", value
inline const std::string KL_SHOWN = "\n клас точностi "_866;
inline const std::string POT_SHOWN = " \nпотужнiсть "_866;
inline const std::string T1_SHOWN = "\nтемпература 1 "_866;
inline const std::string T2_SHOWN = "\nтемпературу 2 "_866;
inline const std::string G1_SHOWN = "\nгабаритний дiаметер "_866;
inline const std::string G2_SHOWN = " \nдовжина "_866;
inline const std::string MAS_SHOWN = " \nмаса "_866;
inline const std::string POST_SHOWN = " \nпоставщик  "_866;  // then the text and a blank

// A number as "%f" prints it.
inline std::string f6(float f) {
    char b[64];
    std::snprintf(b, sizeof b, "%f", static_cast<double>(f));
    return b;
}

// A stored text up to its NUL or its field's width.
inline std::string text_of(const char* field, std::size_t width) {
    return {field, strnlen(field, width)};
}

// The edit prompts of a record, one per field in entry order, each showing the value now.
inline std::vector<std::string> edit_prompts(const sp& r) {
    std::vector<std::string> p = {TYP_EDIT + text_of(r.typ, sizeof r.typ) + TYP_EDIT_END,
                                  D_EDIT + f6(r.d) + ") "};
    for (std::size_t j = 0; j < SPEED_POINTS.size(); ++j)
        p.push_back(SPEED_EDIT + SPEED_POINTS[j] + "  (" + f6(r.v[j]) + ") ");
    p.push_back(KL_EDIT + f6(r.kl) + ") ");
    p.push_back(POT_EDIT + f6(r.pot) + ") ");
    p.push_back(T1_EDIT + f6(r.t1) + ") ");
    p.push_back(T2_EDIT + f6(r.t2) + ")");
    p.push_back(G1_EDIT + f6(r.g1) + ") ");
    p.push_back(G2_EDIT + f6(r.g2) + ") ");
    p.push_back(MAS_EDIT + f6(r.mas) + ") ");
    p.push_back(POST_EDIT + text_of(r.post, sizeof r.post) + ") ");
    return p;
}

// All of them, as editing a record prints them.
inline std::string edit_prompts_of(const sp& r) {
    std::string s;
    for (const std::string& p : edit_prompts(r)) s += p;
    return s;
}

// What a listing or a selection shows of a record: its number line, then every display line.
// Its texts must hold no control byte (the program shows those as '?').
inline std::string shown(const sp& r) {
    std::string s = RECORD_LINE + std::to_string(r.n) + TYP_SHOWN + text_of(r.typ, sizeof r.typ) +
                    D_SHOWN + f6(r.d) + " ";
    for (std::size_t j = 0; j < SPEED_POINTS.size(); ++j)
        s += SPEED_SHOWN + SPEED_POINTS[j] + "  " + f6(r.v[j]);
    s += KL_SHOWN + f6(r.kl) + POT_SHOWN + f6(r.pot) + T1_SHOWN + f6(r.t1) + T2_SHOWN + f6(r.t2) +
         G1_SHOWN + f6(r.g1) + G2_SHOWN + f6(r.g2) + MAS_SHOWN + f6(r.mas);
    return s + POST_SHOWN + text_of(r.post, sizeof r.post) + " ";
}

// ---- what the dialogue says when it refuses or cannot ---------------------------------------
// A text longer than its field holds (9 for typ, 19 for post and a database name).
inline std::string too_long(int most) {
    return "\nзадовгий текст, не бiльше "_866 + std::to_string(most) + " символiв "_866;
}
inline const std::string UNSUPPORTED_CHAR = "\nсимвол не пiдтримується "_866;
// More records asked for than the database has room for.
inline std::string not_more(int most) {
    return "\nне бiльше "_866 + std::to_string(most) + " структур "_866;
}
// A record number naming no record.
inline std::string missing(int n) { return "\nзапису № "_866 + std::to_string(n) + " немає "_866; }
// A database name that is the working copy's.
inline const std::string WORKCOPY_NAME = "\nцю назву має робоча копiя "_866;

// The help lines before the criteria of a selection.
inline const std::string SELECT_HELP = "\nвведiть критерii по яким потрiбно робити вибiрку"_866;
inline const std::string SELECT_HELP_NUMBER = "\nякщо дане число введiть межi даного число"_866;
inline const std::string SELECT_HELP_TEXT = "\nякщо дане рядок використайте знаки '*' '?'"_866;
inline const std::string SELECT_HELP_SKIP =
    "\nякщо вибiрку по даному полю непотрiбно робити введiть нулi"_866;
inline const std::string SELECT_HELPS =
    SELECT_HELP + SELECT_HELP_NUMBER + SELECT_HELP_TEXT + SELECT_HELP_SKIP;

// ---- the short words on stdout after a file is opened or not -------------------------------
// The database opened at start-up, before the key wait.
inline const std::string OK = "ok";
// A failed open, with no line break, by the open: the start-up check, copyback, listing,
// editing and deleting; adding to a newly named database; copyout's open of the working copy,
// then its open of the database.
inline const std::string FACK = "fack";
inline const std::string FACK1 = "fack1";
inline const std::string FACK2 = "fack2";
inline const std::string FACK3 = "fack3";

// ---- what stderr says: a line each, after the program's name --------------------------------
// Any one line, as the program says it: its name first.
inline const std::string SAYS = "equipdb: ";
inline std::string said(const std::string& line) { return SAYS + line + "\n"; }
inline const std::string END_OF_INPUT = said("end of input");
// What --version prints.
inline const std::string VERSION_LINE = "equipdb " EQUIPDB_VERSION "\n";
// An import that went well.
inline std::string added(int n, const std::string& db) {
    return said("added " + std::to_string(n) + " records to " + db);
}
// Another session holds `name`: this one waits for it.
inline const std::string IN_USE_WAITING = " is in use by another equipdb; waiting";
inline std::string in_use(const std::string& name) { return said(name + IN_USE_WAITING); }
// A call on a file (or "standard input", "standard output") that failed, and why; then, for a
// change, where the records are (one of the line ends below).
inline std::string cannot(const std::string& what, const std::string& name, const std::string& why,
                          const std::string& then = "") {
    return said("cannot " + what + " " + name + ": " + why + then);
}
// The reason the program gives where the system has none.
inline const std::string NOT_REGULAR = "not a regular file";
// The database's temporary file, which replaces it by a rename.
inline std::string new_copy(const std::string& db) { return "the new copy of " + db; }
inline std::string new_copy_over(const std::string& db) { return "the new copy over " + db; }
inline std::string copy_beside(const std::string& db) { return "a new copy beside " + db; }
// The working copy as the rewrite of a database names it, and the directory it locks.
inline std::string workcopy_for(const std::string& db) { return "the working copy for " + db; }
inline std::string directory_of(const std::string& db) { return "the directory of " + db; }
// A database shorter than its count, found as it is copied out.
inline std::string ends_before(const std::string& db, int record) {
    return said(db + " ends before its record " + std::to_string(record) +
                ": it changed while in use");
}
// The line ends of a failed change: what became of it.
inline const std::string KEPT_BEFORE = "; changes made before it are kept";
inline const std::string IN_TEST1 = "; the whole new content is in test1.txt";
inline const std::string NOT_ADDED = "; the records typed were not added";
inline const std::string NOT_DELETED = "; nothing was deleted";
inline const std::string NOTHING_CHANGED = "; nothing was changed";
inline std::string holds_new(const std::string& db) { return "; " + db + " holds the new content"; }
// Another program put a file of its own at the database's name meanwhile.
inline std::string replaced(const std::string& db, const std::string& then = "") {
    return said(db + " was replaced by another program; the change was not written" + then);
}
// The name a kept working copy starts with; the date and time follow, YYYYMMDD-HHMMSS.
inline const std::string KEPT_PREFIX = "test1.txt.unfinished-";
// A working copy found holding a change a stop interrupted, kept under `name`.
inline std::string kept_unfinished(const std::string& name) {
    return said("kept an unfinished change in " + name);
}
// Why import will not rename a new copy over the database.
inline const std::string OTHER_LINKS =
    "it has other hard links, which a rename would leave on the old content";
inline const std::string OTHER_OWNER =
    "it belongs to another user or group, which a new copy cannot keep";

// ---- what check says of a database, a line a fault; export and import say the first -------
inline std::string of_db(const std::string& db, const std::string& fault) {
    return said(db + ": " + fault);
}
inline std::string damaged(const std::string& db, const std::string& fault) {
    return of_db(db, "damaged: " + fault);
}
inline std::string too_short(long bytes, int count) {
    return std::to_string(bytes) + " bytes, too short for a count of " + std::to_string(count);
}
inline std::string count_outside(int count) {
    return "a count of " + std::to_string(count) + ", outside 0-316";
}
// Records counted from 1.
inline std::string numbered(int i, int n) {
    return "record " + std::to_string(i) + " has the number " + std::to_string(n);
}
inline std::string no_nul(int i, const std::string& field) {
    return "record " + std::to_string(i) + ": the " + field + " has no NUL";
}

// ---- what import says when it refuses: where, then what is wrong ----------------------------
// CSV: the line the record starts on; JSON: the record, counted from 1, or the file alone.
inline std::string at_line(const std::string& file, int line, const std::string& what) {
    return said(file + ":" + std::to_string(line) + ": " + what);
}
inline std::string at_record(const std::string& file, int k, const std::string& what) {
    return said(file + ": record " + std::to_string(k) + ": " + what);
}
inline std::string at_file(const std::string& file, const std::string& what) {
    return said(file + ": " + what);
}
// A value that is wrong, by its column or key.
inline std::string in_column(const std::string& column, const std::string& why) {
    return column + ": " + why;
}
inline const std::string NOT_A_NUMBER = "not a number";
inline const std::string NO_NUMBER = "no number";
inline const std::string NOT_A_TEXT = "not a text";
inline const std::string NOT_UTF8 = "not UTF-8";
inline const std::string CONTROL_CHAR = "a control character";
inline const std::string NOT_IN_CP866 = "a character code page 866 lacks";
inline std::string more_than(int most) {
    return "more than " + std::to_string(most) + " characters";
}
// The CSV header and rows.
inline const std::string NO_HEADER = "no header line";
inline std::string no_column(const std::string& c) { return "no column \"" + c + "\""; }
inline std::string unknown_column(const std::string& c) { return "unknown column \"" + c + "\""; }
inline std::string column_twice(const std::string& c) {
    return "column \"" + c + "\" appears twice";
}
inline std::string fields_not_header(int fields, int header) {
    return std::to_string(fields) + " fields, the header has " + std::to_string(header);
}
inline const std::string QUOTE_NOT_CLOSED = "a quoted field without its closing quote";
inline const std::string AFTER_CLOSING_QUOTE = "a character after a closing quote";
inline const std::string QUOTE_INSIDE = "a quote inside an unquoted field";
// The JSON objects.
inline std::string key_twice(const std::string& k) { return "\"" + k + "\" appears twice"; }
inline std::string unknown_key(const std::string& k) { return "unknown key \"" + k + "\""; }
inline std::string no_key(const std::string& k) { return "no \"" + k + "\""; }
inline const std::string NOT_AN_OBJECT = "not an object";
// What the JSON reader says of bytes that are no JSON, at a line and column counted from 1.
inline std::string parse_error(int line, int column, const std::string& what) {
    return "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
           ": syntax error while parsing " + what;
}
inline std::string number_overflow(const std::string& number) {
    return "number overflow parsing '" + number + "'";
}
// More records than a database holds, counted with those it holds already.
inline const std::string MORE_THAN_316 = "more than 316 records in all";
inline std::string more_than_316(const std::string& db, int held) {
    return MORE_THAN_316 + ": " + db + " holds " + std::to_string(held);
}

// ---- the command line's usage errors: the first line, before the usage ---------------------
inline const std::string EXPORT_WANTS = said("export: a database file is wanted");
inline const std::string CHECK_WANTS = said("check: one database file is wanted");
inline const std::string IMPORT_WANTS =
    said("import: a database file and an input file are wanted");
inline const std::string FORMAT_WANTS = said("--format: csv or json is wanted after it");
inline std::string format_not(const std::string& given) {
    return said("--format: csv or json is wanted, not '" + given + "'");
}
inline std::string unexpected(const std::string& command, const std::string& arg) {
    return said(command + ": unexpected argument '" + arg + "'");
}
inline std::string unknown_argument(const std::string& arg) {
    return said("unknown argument '" + arg + "'");
}
// The usage's line of each command, as --help prints it.
inline const std::string HELP_EXPORT = "\n  export DB [--format csv|json]  ";
inline const std::string HELP_CHECK = "\n  check DB  ";
inline const std::string HELP_IMPORT = "\n  import DB FILE  ";

// ---- what the program says of where it runs -------------------------------------------------
// Where the screens cannot be shown: why, a line break, then the wait for a key.
inline const std::string GRAPHICS_ERROR = "Graphics error:";
inline const std::string HALT = "Press any key to halt:";
// The first words of the usage, on stdout for --help, on stderr for a wrong argument.
inline const std::string USAGE = "usage: equipdb";
// Settings from the environment that are refused, the default kept.
inline std::string escdelay_refused(const std::string& value) {
    return "ESCDELAY=" + value + " is no number of milliseconds from 0 to 5000";
}
inline std::string graphics_refused(const std::string& value) {
    return "EQUIPDB_GRAPHICS=" + value + " is none of cells, sixel, kitty";
}
// A window too small for the screens, as a UTF-8 terminal shows it.
inline std::string too_small(int cols, int rows, int need_cols = 80, int need_rows = 24) {
    return "вiкно замале: потрiбно " + std::to_string(need_cols) + "x" + std::to_string(need_rows) +
           ", зараз " + std::to_string(cols) + "x" + std::to_string(rows);
}

// ---- what a terminal shows (UTF-8) ---------------------------------------------------------
// The keys' hint under the menu, and a piece of it that every mode shows.
inline const std::string MENU_HINT = "стрiлки: вибiр   Enter: виконати   Esc: вихiд";
inline const std::string HINT_ENTER = "Enter: виконати";
inline const std::string HINT_ESC = "Esc: вихiд";
// The menu's items in order, the last of them, and the start-up question's last piece.
inline constexpr std::array<const char*, 6> MENU_ITEMS = {"new",    "edit", "search",
                                                          "delete", "dir",  "exit"};
inline const std::string MENU_LAST = MENU_ITEMS[5];
inline const std::string START_LAST = "[2]";
// The title page's first and last texts as text cells show them.
inline const std::string TITLE_FIRST = "КУРСОВА РОБОТА";
inline const std::string TITLE_LAST = "ДУБЕЛ-2002";
// The word that ends the count and number prompts of editing, and of a missing record.
inline const std::string EDIT_WORD = "вiдредагувати";
inline const std::string MISSING_WORD = "немає";

// ---- the title page ------------------------------------------------------------------------
// Its lines in drawing order, after the blue frame from (10, 10) to (630, 467): colour, text
// size in the 8x8 font, the top-left corner, the text.
struct title_line {
    int colour, size, x, y;
    const char* text;
};
// clang-format off
inline const title_line TITLE[] = {
    {gfx::GREEN,     3, 160,  86, "КУРСОВА РОБОТА"_866},
    {gfx::RED,       1, 280, 126, "на тему:"_866},
    {gfx::BROWN,     1, 200, 146, "'створення бази даних'"_866},
    {gfx::DARKGRAY,  1, 440, 300, " Виконав:"_866},
    {gfx::LIGHTGRAY, 1, 440, 310, " студент 1-го курсу"_866},
    {gfx::LIGHTGRAY, 1, 440, 320, " факультет:ОФ i ЛВТ"_866},
    {gfx::LIGHTGRAY, 1, 440, 330, " спецiальнiсть:ДРЗК-47"_866},
    {gfx::LIGHTGRAY, 1, 440, 340, " Тиврак Н. "_866},
    {gfx::GREEN,     1, 275, 450, "ДУБЕЛ-2002"_866},
};
// clang-format on

// A CP866 text as a UTF-8 terminal shows it, by the C library's converter rather than ours.
inline std::string to_utf8(const std::string& cp) {
    iconv_t cd = iconv_open("UTF-8", "CP866");
    std::string out(cp.size() * 3 + 1, '\0');
    char* ip = const_cast<char*>(cp.data());
    char* op = out.data();
    std::size_t il = cp.size(), ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

// A dialogue's text as a UTF-8 terminal shows it on its line: without the blanks and line breaks
// before it.
inline std::string on_screen(const std::string& cp) {
    return to_utf8(cp.substr(cp.find_first_not_of(" \n")));
}

// ---- keys
// ----------------------------------------------------------------------------------------
inline const std::string KEY = "k";  // any plain key at a key wait
inline const std::string DOWN = "\x1b[B";
inline const std::string UP = "\x1b[A";
inline const std::string ESC = "\x1b";

// Menu keys that choose item n (1..6) from a fresh menu.
inline std::string item(int n) {
    std::string s;
    for (int k = 1; k < n; ++k) s += DOWN;
    return s + "\r";
}

// Title key, "2 <name>", the "ok" key: the script that opens an existing database.
inline std::string open_db(const std::string& name) { return KEY + "2 " + name + "\n" + KEY; }
inline std::string new_db(const std::string& name) { return KEY + "1 " + name + "\n" + KEY; }
// What the program prints up to and with "ok" for those scripts.
inline std::string opened() { return START + OLDNAME + OK; }
inline std::string created() { return START + NEWNAME + OK; }

// ---- the commands beside the dialogue ------------------------------------------------------
// The CSV header export writes and import reads, with its line end.
inline const std::string CSV_HEADER =
    "n,type,diameter,v1.25,v1.6,v2,v2.5,v3.2,v4,v5,v6,v8,v10,accuracy_class,power,t1,t2,"
    "overall_diameter,length,mass,supplier\r\n";

}  // namespace e2e
