// The program's own texts as the tests expect them (CP866), and handy key scripts.
//
// They are written out here rather than taken from the program, so a test built on them fails
// when a text changes.
#pragma once

#include <iconv.h>

#include <array>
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
inline std::string opened() { return START + OLDNAME + "ok"; }
inline std::string created() { return START + NEWNAME + "ok"; }

// ---- the commands beside the dialogue ------------------------------------------------------
// The CSV header export writes and import reads, with its line end.
inline const std::string CSV_HEADER =
    "n,type,diameter,v1.25,v1.6,v2,v2.5,v3.2,v4,v5,v6,v8,v10,accuracy_class,power,t1,t2,"
    "overall_diameter,length,mass,supplier\r\n";

}  // namespace e2e
