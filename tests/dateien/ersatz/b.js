neu();
