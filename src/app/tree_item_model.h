// The Qt face of the engine's tree: a QAbstractItemModel over the document's
// tree order and the TreeModel's labels and images, with the status texts as
// tool tips and the label of a failed Channel in the error colour. The engine tells it of
// every insert, removal and change through TreeModelObserver, so the view
// follows the tree messages exactly.
//
// Threads: the GUI thread (the engine calls the observer there, while it
// applies the messages).
#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QPalette>

#include "schedule/tree_model.h"

namespace tl {
class CWathDoc;
}

namespace tl::app {

class TreeItemModel final : public QAbstractItemModel, public TreeModelObserver {
  Q_OBJECT
 public:
  static constexpr int kIdRole = Qt::UserRole + 1;
  static constexpr int kImageRole = Qt::UserRole + 2;

  TreeItemModel(CWathDoc& doc, TreeModel& tree, QObject* parent = nullptr);
  ~TreeItemModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  QModelIndex IndexOf(int id) const;
  static int IdOf(const QModelIndex& index);

  // TreeModelObserver
  void BeforeInsert(int parent, int row, int count) override;
  void AfterInsert() override;
  void BeforeRemove(int parent, int row) override;
  void AfterRemove() override;
  void EntryChanged(int id) override;
  void SelectionChanged(int id) override;

 signals:
  // The engine selected an entry (-1: the selection went away).
  void EngineSelected(int id);

 private:
  // The item is a Channel or page whose last update failed.
  bool LastUpdateFailed(int id) const;

  CWathDoc& doc_;
  TreeModel& tree_;
  bool inserting_ = false;
  bool removing_ = false;
};

// The colour of the label of an item whose last update failed, for the
// theme of `palette`.
QColor ErrorColor(const QPalette& palette);

}  // namespace tl::app
