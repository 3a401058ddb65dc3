"""End-to-end tests of the casework harness: support (running the programs),
golden (the golden files, their normaliser, the pieces of expected output),
fixtures (what the fixture programs hold), and one module per behaviour.
run_e2e.py beside the package starts them."""
