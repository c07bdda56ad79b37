// Placeholder until the engine lands: the API links, every line is dropped.
#include "log/LogUnit.h"

class TLog::Impl {};

void TLog::StartLog() {}
void TLog::Shutdown() {}
TLog* TLog::Instance() { return nullptr; }
std::string TLog::GetLastLogFile(const std::string&) { return {}; }
TLog::TLog(std::string log_dir, std::string default_name)
    : log_dir_(std::move(log_dir)), default_name_(std::move(default_name)) {}
TLog::~TLog() = default;
void TLog::WriteLog(const std::string&, const std::string&) {}
void TLog::FatalLog(const std::string&, const std::string&) {}
bool TLog::DeleteOldLogs() const { return true; }
void TLog::SetDeleteOldLogs(bool) {}
void TLog::SetTimeouts(std::chrono::milliseconds, std::chrono::milliseconds) {}
std::uint64_t TLog::LinesWritten() const { return 0; }
std::uint64_t TLog::LinesDropped() const { return 0; }
std::uint64_t TLog::MaintenancePasses() const { return 0; }
