// The dialogue's own texts as the tests expect them (CP866), and handy key scripts.
#pragma once

#include <string>

#include "platform/cp866.h"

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

}  // namespace e2e
