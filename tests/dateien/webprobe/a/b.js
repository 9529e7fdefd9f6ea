alt();
