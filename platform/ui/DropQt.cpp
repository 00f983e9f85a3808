#include "platform/ui/DropQt.h"

#include <QUrl>

namespace mq {

TDropMessage DropMessageFrom(const QMimeData* Data) {
  TDropMessage M;
  if (!Data) return M;
  for (const QUrl& U : Data->urls())
    if (U.isLocalFile()) M.Names.push_back(U.toLocalFile().toStdString());
  return M;
}

}  // namespace mq
