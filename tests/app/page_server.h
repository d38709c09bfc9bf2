// A loopback HTTP/1.0 server on the GUI thread for the desktop tests: serves
// a page per path, answers HEAD with the header alone, and can hold every
// request until released, so a test sees workers while they run.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <string>
#include <vector>

namespace tl::app::test {

class PageServer {
 public:
  PageServer();
  ~PageServer();

  void SetPage(const QByteArray& path, const QByteArray& body) { pages_[path] = body; }
  // Holds the requests for `path` (all paths when empty) until released;
  // releasing answers the held ones at once.
  void Hold(const QByteArray& path = {});
  void Release(const QByteArray& path = {});
  int held() const { return static_cast<int>(held_.size()); }
  int requests() const { return requests_; }
  std::string Location(const std::string& path) const;

 private:
  struct Pending {
    QTcpSocket* socket;
    QByteArray method;
    QByteArray path;
  };
  void Read(QTcpSocket* socket);
  void Answer(const Pending& request);

  QTcpServer server_;
  QHash<QByteArray, QByteArray> pages_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  std::vector<Pending> held_;
  bool hold_all_ = false;
  QList<QByteArray> hold_paths_;
  int requests_ = 0;
};

}  // namespace tl::app::test
