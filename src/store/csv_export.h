#pragma once
struct App;

void ExportCsv(App& app);
