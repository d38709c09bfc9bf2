/*
 * Presents the document's tree order to Qt as a one-column model. An index carries the item's id,
 * so structure is looked up in tree_order() by id on each call and nothing is cached here; labels
 * and images come from the TreeModel. Changes arrive through the observer calls, whose Before and
 * After halves must enclose the actual change in the tree order, as Qt requires of its begin and
 * end calls.
 */
#include "app/tree_item_model.h"

#include <QGuiApplication>
#include <QPalette>

#include "app/tree_icons.h"
#include "model/doc.h"
#include "schedule/status_text.h"

namespace tl::app {

TreeItemModel::TreeItemModel(CWathDoc& doc, TreeModel& tree, QObject* parent)
    : QAbstractItemModel(parent), doc_(doc), tree_(tree) {
  tree_.SetObserver(this);
}

// Both references must outlive this object: tree_ is used here once more, to unregister.
TreeItemModel::~TreeItemModel() { tree_.SetObserver(nullptr); }

QModelIndex TreeItemModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  const int parent_id = parent.isValid() ? IdOf(parent) : TreeOrder::kRoot;
  const auto child = doc_.tree_order().ChildAt(parent_id, static_cast<std::size_t>(row));
  if (!child) return {};
  // The id goes through quint32 so that IdOf gets it back unchanged, even a negative one: -1 is
  // stored as 0xFFFFFFFF and returns as -1.
  return createIndex(row, 0, static_cast<quintptr>(static_cast<quint32>(*child)));
}

QModelIndex TreeItemModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const auto parent_id = doc_.tree_order().Parent(IdOf(child));
  // The root has no index of its own; Qt expects an invalid parent for top-level entries.
  if (!parent_id || *parent_id == TreeOrder::kRoot) return {};
  return IndexOf(*parent_id);
}

int TreeItemModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  const int parent_id = parent.isValid() ? IdOf(parent) : TreeOrder::kRoot;
  return static_cast<int>(doc_.tree_order().ChildCount(parent_id));
}

int TreeItemModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TreeItemModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int id = IdOf(index);
  // Answered before the entry lookup, so it works even for an id the TreeModel has no entry for.
  if (role == kIdRole) return id;
  const auto entry = tree_.Entry(id);
  if (!entry) return {};
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(entry->label);
    case Qt::ToolTipRole: {
      // The two status texts, the second one the error of a failed update.
      const auto texts = ShowStatus(doc_, id);
      if (!texts) return {};
      QString tip = QString::fromStdString(texts->first);
      if (!texts->second.empty()) tip += '\n' + QString::fromStdString(texts->second);
      return tip;
    }
    case Qt::ForegroundRole:
      if (LastUpdateFailed(id)) return ErrorColor(QGuiApplication::palette());
      return {};
    case Qt::DecorationRole:
      return TreeIcon(entry->image);
    case kImageRole:
      return entry->image;
    default:
      return {};
  }
}

bool TreeItemModel::LastUpdateFailed(int id) const {
  const auto item = doc_.FindItem(id);
  if (!item) return false;
  // One failure is enough, and the colour goes once the count is back at 0. Other kinds of item
  // never count as failed.
  return kind::IsChannelOrPage(item->GetKind()) && item->GetConsecutiveFailures() > 0;
}

QColor ErrorColor(const QPalette& palette) {
  // Qt has no role for it: the red of error texts, lighter on a dark theme
  // so it stays readable.
  const bool dark = palette.color(QPalette::Base).lightness() < 128;
  return dark ? QColor(0xff, 0x7b, 0x72) : QColor(0xc0, 0x1c, 0x28);
}

QModelIndex TreeItemModel::IndexOf(int id) const {
  const auto row = doc_.tree_order().RowOf(id);
  if (!row) return {};
  return createIndex(*row, 0, static_cast<quintptr>(static_cast<quint32>(id)));
}

int TreeItemModel::IdOf(const QModelIndex& index) {
  return static_cast<int>(static_cast<quint32>(index.internalId()));
}

void TreeItemModel::BeforeInsert(int parent, int row, int count) {
  const QModelIndex parent_index = parent == TreeOrder::kRoot ? QModelIndex() : IndexOf(parent);
  // Qt takes the last row inclusively: 2 entries at row 3 are rows 3 to 4.
  beginInsertRows(parent_index, row, row + count - 1);
  inserting_ = true;
}

void TreeItemModel::AfterInsert() {
  // Without a matching BeforeInsert there is nothing to end; an unpaired endInsertRows would
  // corrupt the views' state. AfterRemove guards itself the same way.
  if (!inserting_) return;
  inserting_ = false;
  endInsertRows();
}

void TreeItemModel::BeforeRemove(int parent, int row) {
  const QModelIndex parent_index = parent == TreeOrder::kRoot ? QModelIndex() : IndexOf(parent);
  beginRemoveRows(parent_index, row, row);
  removing_ = true;
}

void TreeItemModel::AfterRemove() {
  if (!removing_) return;
  removing_ = false;
  endRemoveRows();
}

void TreeItemModel::EntryChanged(int id) {
  const QModelIndex index = IndexOf(id);
  // An id without a row in the tree order has no index, and its change is dropped.
  if (index.isValid()) emit dataChanged(index, index);
}

void TreeItemModel::SelectionChanged(int id) { emit EngineSelected(id); }

}  // namespace tl::app
