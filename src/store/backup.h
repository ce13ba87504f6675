#pragma once
struct App;

void BackupDatabase(App& app);
