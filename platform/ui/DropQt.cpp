#include "platform/ui/DropQt.h"

#include <QUrl>

namespace mq {

TDropMessage DropMessageFrom(const QMimeData* Data) {
  TDropMessage M;
  if (!Data) return M;
  for (const QUrl& U : Data->urls())
    if (U.isLocalFile()) {
      // A file name is bytes: decode the URL's own percent escapes so that a name that is no
      // UTF-8 arrives as it is on disk rather than with replacement characters.
      const QByteArray Raw = QByteArray::fromPercentEncoding(U.path(QUrl::FullyEncoded).toLatin1());
      M.Names.push_back(Raw.toStdString());
    }
  return M;
}

}  // namespace mq
