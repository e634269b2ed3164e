#ifndef PROTOCOL_H
#define PROTOCOL_H

#include <QString>

// The logger's text protocol in one table: the two line speeds, what the
// window writes, what it recognises in the lines that come back, the status
// flags of its time-out machine and the icons that show how things stand.
// Nothing else in the program spells these texts out. They are the logger's
// and the program's own, misspellings included: none may be "corrected".
namespace protocol {

// A text constant whose length is known when compiling.
template <int N>
constexpr QLatin1String literal(const char (&text)[N])
{
    return QLatin1String(text, N - 1);
}

// Line speeds in baud.
constexpr int ControlSpeed = 4800;    // Open, Stop, Check Info, asking for a download, erasing
constexpr int TransferSpeed = 115200; // the download's data after "#connect", the firmware upload

// Commands. Each ends in the one line feed the logger waits for; the fourth
// kind, the firmware lines, comes from the firmware file.
constexpr QLatin1String VersionCommand = literal("#ver\n");   // answered by "#Ver:", then "#mem:"
constexpr QLatin1String DownloadCommand = literal("#down\n"); // at ControlSpeed asks for "#connect", again at TransferSpeed for the data
constexpr QLatin1String EraseCommand = literal("#erase\n");   // answered by "#StartErase", later "#erasecomplete"

// A command as the sender of its status event names it: without the line feed.
constexpr QLatin1String commandName(QLatin1String command)
{
    return QLatin1String(command.data(), command.size() - 1);
}

// Replies: each begins the line and is matched case-sensitively, except
// DownCompleteReply.
constexpr QLatin1String VersionReply = literal("#Ver:");               // the version text follows
constexpr QLatin1String MemoryReply = literal("#mem:");                // "<free>KB <word> <total>KB" follows
constexpr QLatin1String DownCompleteReply = literal("#downcomplete");  // anywhere in the line, any case: the data has all come
constexpr QLatin1String ConnectReply = literal("#connect");            // the logger will send its data: change to TransferSpeed
constexpr QLatin1String DownloadReply = literal("#download");          // the data begins; a hexadecimal count follows
constexpr QLatin1String StartEraseReply = literal("#StartErase");      // the erase has begun
constexpr QLatin1String EraseCompleteReply = literal("#erasecomplete"); // the erase has ended
constexpr QLatin1String LineOkReply = literal("@lok");                 // the firmware line was taken: send the next
constexpr QLatin1String LineErrorReply = literal("@lerror");           // the firmware upload failed
constexpr QLatin1String LineReadyReply = literal("@LReady");           // ready for the next firmware line: send it
constexpr QLatin1String UploadCompleteReply = literal("@lcomplete");   // the firmware upload is finished

// Status flags of the time-out machine, raised with a sender text.
constexpr QLatin1String WorkingFlag = literal("working");   // a command went out: the time-out counts on
constexpr QLatin1String ReadyFlag = literal("ready");       // more is to come: the count starts again (also the status after a time-out)
constexpr QLatin1String CompleteFlag = literal("complete"); // the exchange has ended: the count stops
constexpr QLatin1String ErasingFlag = literal("erasing");   // an erase runs: no time-out at all

// Status icons, as embedded resources; "connction" and "disconnction" are
// the files' own names.
constexpr QLatin1String ConnectedIcon = literal(":/image/connction.ICO");       // port open; an exchange ended well
constexpr QLatin1String DisconnectedIcon = literal(":/image/disconnction.ICO"); // port closed; the upload failed
constexpr QLatin1String DownloadIcon = literal(":/image/download.ICO");         // data is coming in
constexpr QLatin1String DoingIcon = literal(":/image/doing.ICO");               // erasing, or ready for a firmware line
constexpr QLatin1String UpgradeIcon = literal(":/image/upgrade.ICO");           // a firmware line was taken

// The rows of the reply dispatch, numbered in the order they are tried:
// the first whose test holds wins.
enum class Reply {
    None,           // fits no row: the line is ignored
    Version,        // 1: begins with VersionReply
    Memory,         // 2: begins with MemoryReply
    DownComplete,   // 3: holds DownCompleteReply anywhere, in any case
    Connect,        // 4: begins with ConnectReply
    Data,           // 5: any other line while a download's data is expected
    Download,       // 6: begins with DownloadReply
    StartErase,     // 7: begins with StartEraseReply
    EraseComplete,  // 8: begins with EraseCompleteReply
    LineOk,         // 9: begins with LineOkReply
    LineError,      // 10: begins with LineErrorReply
    LineReady,      // 11: begins with LineReadyReply
    UploadComplete, // 12: begins with UploadCompleteReply
};

// Which row a received line is, taken as it came (a leading space defeats
// every prefix); `downloading` tells whether data lines are expected.
Reply classifyReply(const QString &line, bool downloading);

// The size estimate in bytes for a "#download" reply: from the total
// memory when the logger reports none free, otherwise from the reply's
// hexadecimal count (0 when it does not convert). Computed wide and
// clamped to the int range.
int estimateBytes(const QString &downloadLine, int freeKB, int totalKB);

// The figures of a "#mem:" reply: words 0 and 2 after the colon, each less
// "KB" (case-sensitive), split at single spaces.
struct MemoryFigures
{
    int freeKB;        // truncated toward zero; 0 when it is no number that fits an int
    int totalKB;       // 0 when it is no whole number
    QString freeText;  // freeKB as shown
    QString totalText; // the total as the logger wrote it, less "KB"
};
MemoryFigures readMemory(const QString &memLine);

} // namespace protocol

#endif
