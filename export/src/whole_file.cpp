#include "whole_file.h"

#include <QSaveFile>

namespace pictrail {

bool saveWholeFile(const QString &file, std::initializer_list<QByteArrayView> parts)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArrayView part : parts) {
        if (out.write(part.data(), part.size()) != part.size())
            return false;
    }
    return out.commit();
}

} // namespace pictrail
