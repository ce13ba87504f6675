#pragma once
struct App;

// Refills the Result list from the database: rows whose command is LIKE the search text,
// pinned first, newest first. Keeps the list when there is no connection or the query
// fails. Then recomputes the page scroll bar and moves it to the top.
void RunSearch(App& app);
