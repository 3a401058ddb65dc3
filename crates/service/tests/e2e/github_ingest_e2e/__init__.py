"""End-to-end tests of github_ingest_tests, the service's suite, run as its
users run it; started by run_e2e.py beside this package."""
