/** The records the API answers with; their shapes and checks belong to the domain's vocabulary. */
export * from '../domain/records';
