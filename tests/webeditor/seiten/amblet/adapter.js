window.ambletAdapter = true;
