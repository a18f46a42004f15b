/*
 * Writes byte parts in turn to the resolved output path through QSaveFile, giving up on the first
 * short write, so the target changes only when commit succeeds.
 */
#include "whole_file.h"

#include "core/output_file.h"

#include <QSaveFile>

namespace pictrail {

bool saveWholeFile(const QString &file, std::initializer_list<QByteArrayView> parts)
{
    const QString target = ResolveOutputFile(file);
    if (target.isEmpty())
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArrayView part : parts) {
        if (out.write(part.data(), part.size()) != part.size())
            return false;
    }
    return out.commit();
}

} // namespace pictrail
