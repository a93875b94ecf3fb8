#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>

class Tdm;

// A reply entry that cannot be read: not an array, a position missing, a text where an id
// stands. The message names the entry.
class ReplyEntryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes back what the web service acknowledged in a "refreshaDia_L2W.php" reply object:
// for each entry of "PEDVEN", in order, the order's web id (clearing its change mark) and,
// when the entry has exactly three elements, the web ids of its items ("PS") and receipts
// ("RC"); other kinds are ignored. Every statement is committed at once, so a malformed
// entry part way leaves the earlier ones written. Connects the database if needed and
// leaves it connected; raises ReplyEntryError or DbError.
void grava_ids_web(Tdm &dm, const nlohmann::json &replyObject);
