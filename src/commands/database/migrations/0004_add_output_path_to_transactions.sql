-- The full-result CSV file of a query run, or null.
ALTER TABLE transactions ADD COLUMN output_path TEXT;
