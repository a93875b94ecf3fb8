#pragma once

// Generated web data of a large unit, in the positional layout of the web-to-local reply:
// clients (2 phones, 1 e-mail and 1 address each), products (2 classifications and 3
// prices each) and users (1 permission each), every row added on 2024-03-01 and changed
// on 2024-03-05.
#include <string>

namespace GeneratedUnit {

std::string clientRow(int id, bool children);
std::string productRow(int id);
std::string userRow(int id);
// A price table without children.
std::string priceTableRow(int id);

// "KEY":[row(first), …, row(last)]
template <typename Make>
std::string array(const char *key, int first, int last, Make make)
{
    std::string text = std::string("\"") + key + "\":[";
    for (int id = first; id <= last; ++id) {
        if (id > first)
            text += ',';
        text += make(id);
    }
    return text + "]";
}

// The accepted reply around members ("KEY":[…],…).
std::string reply(const std::string &members);

// Local rows an import writes for these web rows (parents and children).
constexpr int RowsPerClient = 5;
constexpr int RowsPerProduct = 6;
constexpr int RowsPerUser = 2;

} // namespace GeneratedUnit
