// A GUI without a toolkit for driving the window logic: it keeps the control
// texts, answers the open-file dialog from a queue and records error boxes,
// clipboard copies and closing. It keeps the adapter contracts that the logic
// relies on: a confirmed dialog makes the chosen file's folder current, and a
// text set into a control ends at its first zero byte. Tasks handed to the
// event loop, from any thread, wait until the test runs them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/gui.h"
#include "app/unit1_resource.h"

namespace vantrel::testing {

class FakeGui final : public TGui {
 public:
  struct DialogCall {
    std::string title;
    std::string filter;
  };
  struct ErrorBox {
    std::string message;
    std::string title;
  };

  // The next dialog answers: a chosen file, or a cancel. Without a queued
  // answer the dialog is cancelled.
  void ChooseFile(const std::filesystem::path& path) {
    dialog_answers.push_back({true, {path.string()}});
  }
  void CancelDialog() { dialog_answers.push_back({false, {}}); }

  // Selects entry index of ComboBox1, or no entry for -1.
  void SelectEntry(int index) {
    selected_index = index;
    if (index >= 0) combo_edit_text = kComboBox1Items.at(static_cast<std::size_t>(index));
  }

  std::string& Text(TTextControl control) { return texts[control]; }

  TOpenFileResult ExecuteOpenDialog(std::string_view title, std::string_view filter) override {
    dialog_calls.push_back({std::string(title), std::string(filter)});
    if (dialog_answers.empty()) return {};
    TOpenFileResult answer = std::move(dialog_answers.front());
    dialog_answers.pop_front();
    if (answer.confirmed) {
      std::filesystem::current_path(std::filesystem::path(answer.files.front()).parent_path());
    }
    return answer;
  }

  std::string GetText(TTextControl control) override { return texts[control]; }
  void SetText(TTextControl control, std::string_view text) override {
    texts[control] = std::string(text.substr(0, text.find('\0')));
  }

  TListEntry SelectedListEntry() override {
    if (selected_index < 0) return {};
    return {selected_index,
            std::string(kComboBox1Items.at(static_cast<std::size_t>(selected_index)))};
  }

  void SetListEntryHint(int index, std::string_view hint) override {
    list_entry_hints[index] = std::string(hint);
  }

  void SelectAllAndCopyMemo3() override {
    memo3_all_selected = true;
    clipboard = texts[TTextControl::kMemo3];
  }

  // The window's normal close path runs on_close (FormClose).
  void CloseWindow() override {
    ++close_count;
    if (on_close) on_close();
  }

  void SetApplicationTitle(std::string_view title) override { application_title = title; }
  std::string ApplicationTitle() override { return application_title; }

  void ShowErrorBox(std::string_view message, std::string_view title) override {
    error_boxes.push_back({std::string(message), std::string(title)});
  }

  void RunOnEventLoop(std::function<void()> task) override {
    const std::lock_guard lock(tasks_mutex_);
    tasks_.push_back(std::move(task));
    tasks_posted_.notify_all();
  }

  void SetBusy(bool busy) override {
    this->busy = busy;
    busy_changes.push_back(busy);
  }

  // Runs the tasks handed to the event loop so far; answers how many ran.
  int RunTasks() {
    std::deque<std::function<void()>> tasks;
    {
      const std::lock_guard lock(tasks_mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return static_cast<int>(tasks.size());
  }

  // Waits until a task has been handed to the event loop; false when none
  // came within the guard time, which only a hung worker takes.
  bool WaitForTask() {
    std::unique_lock lock(tasks_mutex_);
    return tasks_posted_.wait_for(lock, std::chrono::minutes(2),
                                  [this] { return !tasks_.empty(); });
  }

  std::map<TTextControl, std::string> texts;
  bool busy = false;
  std::vector<bool> busy_changes;
  int selected_index = -1;
  std::map<int, std::string> list_entry_hints;
  std::string combo_edit_text = "Blowfish";  // typed text; never reported as a selection
  std::deque<TOpenFileResult> dialog_answers;
  std::vector<DialogCall> dialog_calls;
  std::vector<ErrorBox> error_boxes;
  std::string clipboard;
  bool memo3_all_selected = false;
  int close_count = 0;
  std::function<void()> on_close;
  std::string application_title;

 private:
  std::mutex tasks_mutex_;
  std::condition_variable tasks_posted_;
  std::deque<std::function<void()>> tasks_;
};

class FakeSettings final : public TSettings {
 public:
  std::string InitialKeyText() override { return initial_key_text; }

  std::string initial_key_text{kDefaultInitialKeyText};
};

}  // namespace vantrel::testing
