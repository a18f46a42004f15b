/*
 * Reads the two kinds of option value that need more than CLI11's checks: time shifts such as
 * "-1h30m" and track choices such as "1,3,5-7". It also turns a track choice into one tick per
 * listed track. Each parser gives no value when the text does not fit, and then sets `error` to a
 * sentence for the user.
 */
#include "cli_args.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace pictrail::cli {

namespace {

// A hundred years either way is more than any camera clock is off.
constexpr std::int64_t kLongestShiftSeconds = 100LL * 366 * 24 * 3600;

} // namespace

std::optional<PhotoTimeShift_S> ParseTimeShift(const QString &text, QString *error)
{
    // Every part is optional, so the pattern also matches "" or "+"; the loop below then requires
    // at least one captured number.
    static const QRegularExpression form(QStringLiteral("^([+-]?)(?:(\\d+)d)?(?:(\\d+)h)?(?:(\\d+)m)?(?:(\\d+)s)?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    bool anyPart = false;
    for (int part = 2; part <= 5 && match.hasMatch(); ++part)
        anyPart = anyPart || match.hasCaptured(part);
    if (!match.hasMatch() || !anyPart) {
        *error = QStringLiteral("'%1' is not a time shift: write it as [+|-]<days>d<hours>h<minutes>m<seconds>s, "
                                "for example -1h30m or +2d")
                     .arg(text);
        return std::nullopt;
    }
    PhotoTimeShift_S shift;
    shift.plus = match.captured(1) != QLatin1String("-");
    std::int64_t totalSeconds = 0;
    const std::int64_t secondsPer[] = {86400, 3600, 60, 1};
    for (int part = 0; part < 4; ++part) {
        const QString digits = match.captured(part + 2);
        if (digits.isEmpty())
            continue;
        bool ok = false;
        const qlonglong value = digits.toLongLong(&ok);
        // Each part is capped before it is multiplied, which keeps value times 86400 well inside
        // 64 bits. Digits too many for a qlonglong fail the same way.
        if (!ok || value > kLongestShiftSeconds) {
            *error = QStringLiteral("'%1' shifts by more than a hundred years").arg(text);
            return std::nullopt;
        }
        totalSeconds += value * secondsPer[part];
    }
    // The cap is 3,162,240,000 s. "36000d100000h" passes each part alone, but its total of
    // 3,470,400,000 s is over and is refused here.
    if (totalSeconds > kLongestShiftSeconds) {
        *error = QStringLiteral("'%1' shifts by more than a hundred years").arg(text);
        return std::nullopt;
    }
    // "0s" or "-0h0m" parse but move nothing, and are refused.
    if (totalSeconds == 0) {
        *error = QStringLiteral("'%1' shifts by nothing").arg(text);
        return std::nullopt;
    }
    // Carried into the larger units, so that no field exceeds what it holds ("2147483648s" is 68 years).
    shift.days = static_cast<int>(totalSeconds / 86400);
    // As a worked case, 2147483648 s gives 24855 days with 11648 s left, which is 3 hours, 14
    // minutes and 8 seconds; "90s" gives 1 minute 30 seconds.
    shift.hours = static_cast<int>(totalSeconds / 3600 % 24);
    shift.minutes = static_cast<int>(totalSeconds / 60 % 60);
    shift.seconds = static_cast<int>(totalSeconds % 60);
    return shift;
}

std::optional<TrackChoice_S> ParseTrackChoice(const QString &text, QString *error)
{
    TrackChoice_S choice;
    const QString trimmed = text.trimmed();
    if (trimmed == QLatin1String("all")) {
        choice.all = true;
        return choice;
    }
    // "none" gives `all` false and no numbers, which the struct reads as no track.
    if (trimmed == QLatin1String("none"))
        return choice;
    static const QRegularExpression item(QStringLiteral("^(\\d{1,6})(?:-(\\d{1,6}))?$"));
    // An empty text splits into one empty part and is refused. "5-7,3,5" yields 5,6,7,3,5 here and
    // then 3,5,6,7 after the sort and unique.
    for (const QString &part : trimmed.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = item.match(part.trimmed());
        const int first = match.captured(1).toInt();
        const int last = match.hasCaptured(2) ? match.captured(2).toInt() : first;
        // Numbers are 1-based: 0 and backward ranges such as "7-5" are refused.
        if (!match.hasMatch() || first < 1 || last < first) {
            *error = QStringLiteral("'%1' is not a track choice: write all, none, or track numbers such as 1,3,5-7")
                         .arg(text);
            return std::nullopt;
        }
        for (int number = first; number <= last; ++number)
            choice.numbers.push_back(number);
    }
    std::sort(choice.numbers.begin(), choice.numbers.end());
    choice.numbers.erase(std::unique(choice.numbers.begin(), choice.numbers.end()), choice.numbers.end());
    return choice;
}

std::optional<std::vector<bool>> TicksFor(const TrackChoice_S &choice, std::size_t count, QString *error)
{
    // Starts with every tick set for "all" and none otherwise, then sets each listed number,
    // 1-based: for four tracks "1,3" gives true, false, true, false.
    std::vector<bool> ticks(count, choice.all);
    for (const int number : choice.numbers) {
        if (static_cast<std::size_t>(number) > count) {
            *error = QStringLiteral("there is no track %1: the list holds %2").arg(number).arg(count);
            return std::nullopt;
        }
        ticks[static_cast<std::size_t>(number - 1)] = true;
    }
    return ticks;
}

} // namespace pictrail::cli
