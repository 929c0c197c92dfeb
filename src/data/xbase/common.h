// Shared vocabulary of the dBase engine: dialects, its errors and messages, language drivers.
#pragma once

#include "core/exception.h"
#include "data/dataset/dberror.h"

#include <cstdint>
#include <string>

namespace qx {

QX_DECLARE_EXCEPTION(EXBaseError, EDatabaseError);
QX_DECLARE_EXCEPTION(EXBaseWriteError, EXBaseError);

enum class TXBaseVersion {
    xUnknown,
    xClipper,
    xBaseIII,
    xBaseIV,
    xBaseV,
    xFoxPro,
    xBaseVII,
    xVisualFoxPro
};

// How dBase VII `@` time stamps are stored.
enum class TDateTimeHandling { dtDateTime, dtBDETimeStamp };

constexpr const char *SInvalidDbfFile = "Invalid DBF file.";
constexpr const char *SInvalidFieldDefinition = "Invalid DBF file. Invalid field definition.";
constexpr const char *SInvalidFieldCount = "Invalid field count: %d (must be between 1 and 4095).";
constexpr const char *SZeroHeaderLength = "Invalid DBF file. The header length is 0.";
constexpr const char *SZeroRecordLength = "Invalid DBF file. The record length is 0.";
constexpr const char *SFileNotFound = "Open: file not found: \"%s\".";
constexpr const char *SWriteError = "Error while writing occurred. (Disk full?)";
constexpr const char *SWriteIndexError =
    "Error while writing occurred; indexes probably corrupted. (Disk full?)";
constexpr const char *SNeedExclusiveAccess = "Exclusive access is required for this operation.";
constexpr const char *SRecordLocked = "Record locked.";

inline bool IsFoxProDialect(TXBaseVersion v) {
    return v == TXBaseVersion::xFoxPro || v == TXBaseVersion::xVisualFoxPro;
}

// Table level of a dialect: 3, 4, 7, 25 or 30.
int TableLevelOf(TXBaseVersion v);
// The dialect a version byte and language driver ID stand for; xUnknown when rejected.
TXBaseVersion DialectOf(uint8_t versionByte, uint8_t languageId);

// Language driver ID to code page; 0 when unknown.
int LangId_To_CodePage(uint8_t languageId);
// A dBase VII language driver name (such as "DB437US0") to its code page; 0 when unknown.
int CodePageOfLanguageName(const std::string &name);
// An informational language driver ID for a code page (the first ID that maps to it), 0 when none.
uint8_t LanguageIdOfCodePage(int codePage);

// The computer name used in lock fields, at most 16 characters.
std::string XBaseUserName();

} // namespace qx
