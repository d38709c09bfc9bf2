/*
 * Translates what the user does in the tree into signals that carry item ids. Moves of the current
 * entry, by mouse or keyboard, pass through one currentChanged connection that emits Selected;
 * SelectId silences it with quiet_ while the program itself moves the selection.
 */
#include "app/tree_widget.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>

#include "app/tree_item_model.h"

namespace tl::app {

TreeWidget::TreeWidget(TreeItemModel* model, QWidget* parent) : QTreeView(parent), model_(model) {
  // Must come before the connection below: setModel creates the selection model that
  // selectionModel() returns.
  setModel(model);
  setHeaderHidden(true);
  setIconSize(QSize(16, 16));
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A double click asks to view the entry instead.
  setExpandsOnDoubleClick(false);
  setObjectName(QStringLiteral("tree"));
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (!quiet_ && current.isValid()) emit Selected(TreeItemModel::IdOf(current));
          });
  connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent_index) {
    // A new page or older version shows below its Channel at once.
    if (parent_index.isValid() && !parent_index.parent().isValid()) expand(parent_index);
  });
}

void TreeWidget::SelectId(int id) {
  quiet_ = true;
  const QModelIndex index = model_->IndexOf(id);
  if (index.isValid()) {
    // Opens every ancestor, so the entry is visible before the view scrolls to it.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) expand(up);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
  } else {
    selectionModel()->clearSelection();
  }
  quiet_ = false;
}

int TreeWidget::SelectedId() const {
  const QModelIndex current = selectionModel()->currentIndex();
  return current.isValid() ? TreeItemModel::IdOf(current) : -1;
}

void TreeWidget::SetExpanded(int id, bool expanded) {
  const QModelIndex index = model_->IndexOf(id);
  if (index.isValid()) setExpanded(index, expanded);
}

void TreeWidget::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      currentIndex().isValid()) {
    // Sent even if the entry was already current, when currentChanged would stay silent, and
    // before the view request.
    emit Selected(TreeItemModel::IdOf(currentIndex()));
    emit ViewRequested(TreeItemModel::IdOf(currentIndex()));
    return;
  }
  QTreeView::keyPressEvent(event);
}

void TreeWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // Over an entry the base class is not called; a double click on empty space gets Qt's usual
  // handling.
  if (index.isValid()) {
    emit ViewRequested(TreeItemModel::IdOf(index));
    return;
  }
  QTreeView::mouseDoubleClickEvent(event);
}

void TreeWidget::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  if (!index.isValid()) return;
  // The entry under the mouse is selected and its status shown first.
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  // Moving the current entry has already emitted Selected if it changed, so receivers get that
  // signal before this one.
  emit MenuRequested(TreeItemModel::IdOf(index), event->globalPos());
}

}  // namespace tl::app
