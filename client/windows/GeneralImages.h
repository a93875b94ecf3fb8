#pragma once

#include <QIcon>
#include <QPixmap>

// The client's 16-pixel picture list, addressed by index like the menus, tool bars and
// window icons expect, plus the program's logo.
namespace GeneralImages {

enum Index {
    Refresh = 1,
    Log = 2,
    Logout = 3,
    Exit = 4,
    NewSchedule = 5,
    NewTreatment = 6,
    Specialties = 7,
    PriceTables = 8,
    Agreements = 9,
    Users = 10,
    Settings = 11,
    Professionals = 12,
    Clients = 13,
    Reports = 14,
    RecoverPassword = 15,
    ChangePassword = 16,
    Help = 17,
    Faq = 18,
    Publish = 19,
    Connect = 20,
    Products = 21,
    Schedule = 22,
    About = 120,
    VersionCheck = 128,
};

// An empty icon for an index the list does not hold.
QIcon icon(int index);
// The logo of the sign-in panel, `size` pixels square.
QPixmap logo(int size = 96);

} // namespace GeneralImages
