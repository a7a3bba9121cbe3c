// Keeps the test support library non-empty before other support files exist.
