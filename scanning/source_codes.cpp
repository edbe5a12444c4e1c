/*
 * Turns numeric return and condition codes into their TWAIN names for display. Each public
 * function searches its own constant table through LookupCodeName, and a code that is not listed
 * comes back as an empty text.
 */
#include "scanning/source_codes.h"

#include <iterator>

namespace scanning {
namespace {

constexpr CodeName kReturnCodes[] = {
    {0, "TWRC_SUCCESS"},          {1, "TWRC_FAILURE"},   {2, "TWRC_CHECKSTATUS"},
    {3, "TWRC_CANCEL"},           {4, "TWRC_DSEVENT"},   {5, "TWRC_NOTDSEVENT"},
    {6, "TWRC_XFERDONE"},         {7, "TWRC_ENDOFLIST"}, {8, "TWRC_INFONOTSUPPORTED"},
    {9, "TWRC_DATANOTAVAILABLE"},
};

// The numbers skip 7 and 8, so a code cannot serve as an index and the table is searched by value.
constexpr CodeName kConditionCodes[] = {
    {0, "TWCC_SUCCESS"},          {1, "TWCC_BUMMER"},
    {2, "TWCC_LOWMEMORY"},        {3, "TWCC_NODS"},
    {4, "TWCC_MAXCONNECTIONS"},   {5, "TWCC_OPERATIONERROR"},
    {6, "TWCC_BADCAP"},           {9, "TWCC_BADPROTOCOL"},
    {10, "TWCC_BADVALUE"},        {11, "TWCC_SEQERROR"},
    {12, "TWCC_BADDEST"},         {13, "TWCC_CAPUNSUPPORTED"},
    {14, "TWCC_CAPBADOPERATION"}, {15, "TWCC_CAPSEQERROR"},
};

} // namespace

// The first match wins, and a count of 0 finds nothing.
bool LookupCodeName(const CodeName* table, int count, std::uint16_t code, std::string* out) {
    for (int i = 0; i < count; ++i) {
        if (table[i].code == code) {
            *out = table[i].name;
            return true;
        }
    }
    return false;
}

std::string ReturnCodeName(std::uint16_t code) {
    // Stays empty when the lookup fails, so its result need not be tested.
    std::string name;
    LookupCodeName(kReturnCodes, static_cast<int>(std::size(kReturnCodes)), code, &name);
    return name;
}

std::string ConditionCodeName(std::uint16_t code) {
    std::string name;
    LookupCodeName(kConditionCodes, static_cast<int>(std::size(kConditionCodes)), code, &name);
    return name;
}

} // namespace scanning
