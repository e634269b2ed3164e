#ifndef NMEA_H
#define NMEA_H

#include <QDateTime>
#include <QString>
#include <QStringList>

class QFile;

// Line-level logic of the data download: how a downloaded line becomes
// sentences, which sentences are kept, when a new day begins, how a day
// file is named and written. Plain functions, so the window's members can
// delegate to them and tests and fuzzers can call them without a window.
namespace nmea {

// The sentences of one downloaded line: for every "$", that "$", the text
// up to the next "$" or the end of the line, and "\r\n". Text before the
// first "$" is dropped.
QStringList splitSentences(const QString &line);

// Whether a sentence ("$" ... "\r\n") is kept: a GPRMC with 12 commas, a
// 10-character time and a 6-character date; a PTNTHPR with 7 commas; a
// GPGGA with 14 commas; otherwise any sentence holding exactly one "#".
// Names are counted, not matched at a position: a name that occurs twice
// does not count as that kind.
bool isValidSentence(const QString &sentence);

// Whether "GPRMC" occurs exactly once, which makes a sentence a fix.
bool isFix(const QString &sentence);

// The fix time of a GPRMC sentence: date field 9 (ddMMyy, the year read
// as 2000 + yy) with time field 1 (hhmmss.zzz), taken as written, without
// any time-zone conversion. Invalid when the fields form no date-time.
QDateTime fixTime(const QString &sentence);

// 1998-01-01 00:01:02: the segment start while no fix has been seen. No
// fix can equal it, as fixes lie in 2000..2099.
QDateTime sentinel();

// Day segmentation. `start` is the first fix of the current segment, the
// sentinel until a fix is seen. A fix of another date than `start` opens a
// new segment: the function returns true, `ended` receives the start of the
// segment that has just ended, and `start` becomes the new fix. The first
// fix only becomes `start`. A fix whose fields form no date-time neither
// starts nor ends a segment.
bool opensNewDay(const QString &sentence, QDateTime &start, QDateTime &ended);

// folder + "/Korvane_" + start as yyyy-MM-dd-hh-mm-ss + ".nmea"; the folder
// text is used as it is.
QString dayFileName(const QString &folder, const QDateTime &start);

// Writes sentences [from, to) through a text stream on an open file and
// pushes them to the disk. False when any of it could not be written.
bool writeSentences(QFile &file, const QStringList &sentences, int from, int to);

} // namespace nmea

#endif
