// The tree of Subjects and Channels: a QTreeView over TreeItemModel that
// reports the user's reactions (selection, double click, Enter, right
// click) as item Ids.
//
// Threads: the GUI thread.
#pragma once

#include <QTreeView>

namespace tl::app {

class TreeItemModel;

class TreeWidget final : public QTreeView {
  Q_OBJECT
 public:
  explicit TreeWidget(TreeItemModel* model, QWidget* parent = nullptr);

  // Selects the entry without telling the engine again.
  void SelectId(int id);
  int SelectedId() const;  // -1 when nothing is selected
  void SetExpanded(int id, bool expanded);

 signals:
  void Selected(int id);
  void ViewRequested(int id);  // double click or Enter
  void MenuRequested(int id, const QPoint& global_pos);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  TreeItemModel* model_;
  bool quiet_ = false;
};

}  // namespace tl::app
