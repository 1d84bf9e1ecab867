// The starter program: the application object and the layer's process entry come from the libraries.
