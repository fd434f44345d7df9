#include "cells/cell_buffer.h"

namespace ruk::cells {

CellBuffer::CellBuffer() {
  Fill(Cell{});
}

void CellBuffer::FillRow(int row, int first_column, int last_column, Cell cell) {
  for (int column = first_column; column <= last_column; ++column) Put(row, column, cell);
}

void CellBuffer::Fill(Cell cell) {
  cells_.fill(cell);
}

void CellBuffer::ScrollUp(int top, int bottom, Cell blank) {
  for (int row = top; row < bottom; ++row) {
    for (int column = 1; column <= kColumns; ++column) Put(row, column, Get(row + 1, column));
  }
  FillRow(bottom, 1, kColumns, blank);
}

void CellBuffer::ScrollDown(int top, int bottom, Cell blank) {
  for (int row = bottom; row > top; --row) {
    for (int column = 1; column <= kColumns; ++column) Put(row, column, Get(row - 1, column));
  }
  FillRow(top, 1, kColumns, blank);
}

std::string CellBuffer::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    text.push_back(static_cast<char>(Get(row, column).character));
  }
  return text;
}

std::string CellBuffer::RowAttributes(int row) const {
  std::string attributes;
  for (int column = 1; column <= kColumns; ++column) {
    attributes.push_back(static_cast<char>(Get(row, column).attribute));
  }
  return attributes;
}

std::string CellBuffer::Dump() const {
  std::string dump;
  for (int row = 1; row <= kRows; ++row) dump += RowText(row) + "\n";
  return dump;
}

}  // namespace ruk::cells
